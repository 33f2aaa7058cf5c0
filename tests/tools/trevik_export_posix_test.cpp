// trevik-export meeting what only Linux makes here: the shell's file-size limit, its
// signals and its jobs running beside the export, a folder deleted under a running export,
// and a data source of the host's driver manager named by the environment the test sets
// (under Wine the driver manager keeps the environment Wine started with).

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dbf/dbf.h"
#include "export_program.h"
#include "support/test_support.h"

namespace {

// A data source is tried before anything else: with its driver missing, the run ends as a
// database error that names the driver.
TEST_F(TrevikExport, ADataSourceIsTriedThroughTheDriverManager) {
    // Data sources of the driver manager: one defined (with a driver that is not there), none
    // named Default, so that any other name is no data source.
    write_file("odbc.ini", "[defined]\nDriver=/nonexistent/driver.so\n");
    write_file("odbcinst.ini", "");
    set_environment("ODBCSYSINI", ".");
    set_environment("ODBCINI", "./odbc.ini");
    Outcome r = run(std::string("--base defined --uid demo/") + kPassword + " client");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("/nonexistent/driver.so"), std::string::npos) << r.err;
    unset_environment("ODBCSYSINI");
    unset_environment("ODBCINI");
}

// Faults from outside the program. Each ends with status 3, one report with the system's
// reason, no completion line, the old file as it was and no temporary file left.
class TrevikExportFaults : public TrevikExport {
protected:
    void SetUp() override {
        TrevikExport::SetUp();
        make_database("demo.db", "CREATE TABLE many(id NUMBER(8), fio VARCHAR2(20));"
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                     std::to_string(kRows) + ") INSERT INTO many SELECT i, 'name ' || i FROM n;");
    }
    // The records of many.dbf are rows 1 to kRows, in order.
    void expect_whole_table() {
        ASSERT_NE(Dbfuse_read("many", nullptr, nullptr, 0), nullptr);
        EXPECT_EQ(Reccount(), kRows);
        for (int32_t r = 1; r <= Reccount(); ++r) {
            Dbfgoto(r);
            if (std::atol(Getfld("ID", 0)) != r) {
                ADD_FAILURE() << "record " << r << " holds " << Getfld("ID", 0);
                break;
            }
        }
        Dbf_close(nullptr);
    }
    static constexpr int kRows = 200000;  // long enough for a signal or a deletion to land mid-copy
    const std::string program = program_path("trevik-export") + " --base demo.db --uid demo// many";
};

TEST_F(TrevikExportFaults, AFileSizeLimitStopsTheRunAndKeepsTheOldFile) {
    write_file("many.dbf", "the old file");
    Outcome r = run_program("ulimit -f 64; " + program);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    size_t at = r.err.find(utf8(u8"System: Dbfappend - Ошибка записи в файл... (File too large)\n"));
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("System: ", at + 1), std::string::npos) << r.err;  // reported once
    EXPECT_EQ(read_file("many.dbf"), "the old file");
    EXPECT_EQ(run_program("ls many~* 2>/dev/null").out, "");  // no temporary file left
}

// The folder is deleted while the rows are copied: the rename has no folder to go to.
TEST_F(TrevikExportFaults, AFolderDeletedDuringTheRunIsReported) {
    ASSERT_TRUE(std::filesystem::create_directory("gone"));
    Outcome r = run_program("(cd gone && " + program + " --base ../demo.db & cd gone;"
                            " while ! ls many~* >/dev/null 2>&1; do sleep 0.01; done; cd .. && rm -r gone; wait $!)");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(utf8(u8"System: Ошибка замены файла many.dbf (No such file or directory)")), std::string::npos) << r.err;
}

// An interrupt (Ctrl-C, SIGTERM) while the rows are copied ends the program as the signal
// does, but first removes the half-built file; the old file stays.
TEST_F(TrevikExportFaults, AnInterruptLeavesNoHalfBuiltFile) {
    write_file("many.dbf", "the old file");
    for (const char* signal : {"INT", "TERM"}) {
        Outcome r = run_program("(" + program + " & while ! ls many~* >/dev/null 2>&1; do sleep 0.01; done; kill -" + signal +
                                " $!; wait $!)");
        EXPECT_GT(r.status, 128) << signal << " " << r.err;  // ended by the signal
        EXPECT_EQ(read_file("many.dbf"), "the old file");
        EXPECT_EQ(run_program("ls many~* 2>/dev/null").out, "") << signal;
    }
}

// Two exports of one table into one folder: each builds its own file, and the one that
// finishes last is the table, whole.
TEST_F(TrevikExportFaults, TwoExportsAtOnceLeaveOneWholeTable) {
    Outcome r = run_program(program + " & " + program + " & wait %1 && wait %2");
    EXPECT_EQ(r.status, 0) << r.err;
    expect_whole_table();
    EXPECT_EQ(run_program("ls many~* 2>/dev/null").out, "");  // no temporary file left
}

}  // namespace
