// trevik-import into the throwaway PostgreSQL server of tests/db/pg_fixture.sh, run as a
// program: the round trip of a fixed table through the server, the server's own types for
// every field type, and a connection cut by the server half way through a run, which must
// leave the database as it was.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/database.h"
#include "db/make_database.h"
#include "tests/db/odbc_sources.h"
#include "tests/db/pg_source.h"
#include "tests/support/test_support.h"
#include "tests/tools/dbf_bytes.h"
#include "toolkit/codepage.h"

namespace {

std::string tool(const char* name) { return binary_dir() + "/tools/" + name + "/" + name; }

std::string without_dates(std::string file) {
    for (size_t at : {1, 2, 3, 12, 13, 14})
        if (at < file.size()) file[at] = 0;
    return file;
}

class OdbcImportTest : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        use_pg_fixture();
        setenv("TREVIK_CONFIG", "none.ini", 1);
        setenv("TREVIK_UID", (std::string(kPgUser) + "/" + kPgPassword).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TREVIK_UID");
        unsetenv("TREVIK_CONFIG");
        InTempDir::TearDown();
    }
    // The rows of a query on the server, one line each, columns joined by '|' (UTF-8).
    std::string rows(const std::string& sql) {
        auto backend = db::open_odbc(kPgDsn, kPgUser, kPgPassword);
        auto cursor = backend->execute(sql);
        std::string out;
        for (; !cursor->eof(); cursor->next()) {
            for (int i = 0; i < cursor->field_count(); ++i) out += (i ? "|" : "") + utf8_from_cp1251(cursor->value(i));
            out += '\n';
        }
        return out;
    }
};

TEST_F(OdbcImportTest, AFixedTableComesBackThroughTheServerAsTheSameFile) {
    make_database("src.db", utf8(u8"CREATE TABLE rt_trip(kod NUMBER(5), fio VARCHAR2(30), summa NUMBER(12,2), "
                                 u8"rate NUMBER(6,4), note VARCHAR2(3));"
                                 u8"INSERT INTO rt_trip VALUES (1, 'Пётр Ёлкин', 1250.75, 0.0725, 'АБВ'),"
                                 u8"(-42, 'O''Нил № 2', -17.05, 1.5, NULL), (NULL, NULL, NULL, NULL, 'x'),"
                                 u8"(99999, 'Їжак', 999999999.99, 9.9999, '');"));
    Outcome a = run_program(tool("trevik-export") + " --base src.db rt_trip");
    ASSERT_EQ(a.status, 0) << a.err;
    Outcome b = run_program(tool("trevik-import") + " --base " + kPgDsn + " rt_trip.dbf");
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    EXPECT_EQ(rows("SELECT column_name, data_type, character_maximum_length, numeric_precision, numeric_scale "
                   "FROM information_schema.columns WHERE table_name = 'rt_trip' ORDER BY ordinal_position"),
              "kod|numeric||5|0\nfio|character varying|30||\nsumma|numeric||12|2\nrate|numeric||6|4\n"
              "note|character varying|3||\n");
    ASSERT_EQ(run_program("mkdir back").status, 0);
    Outcome c = run_program("cd back && " + tool("trevik-export") + " --base " + kPgDsn + " rt_trip");
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(without_dates(read_file("back/rt_trip.dbf")), without_dates(read_file("rt_trip.dbf")));
}

TEST_F(OdbcImportTest, EveryFieldTypeGetsTheServersOwnType) {
    std::vector<int> blocks;
    write_file("kinds.dbt", dbt_bytes({cp866_from_utf8(utf8(u8"Заметка"))}, &blocks));
    write_file("kinds.dbf", dbf_bytes({{"NAME", 'C', 6}, {"SUM", 'N', 7, 2}, {"BORN", 'D', 8}, {"OK", 'L', 1},
                                       {"NOTE", 'M', 10}},
                                      {std::string(" ") + cp866_from_utf8(utf8(u8"Пётр  ")) + "  12.50" + "20240229" +
                                           "T" + "         1",
                                       std::string(" ") + "      " + "       " + "        " + "F" + "          "},
                                      0x83));
    Outcome r = run_program(tool("trevik-import") + " --base " + kPgDsn + " kinds.dbf");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(rows("SELECT name, sum, born, ok, note, pg_typeof(born), pg_typeof(ok), pg_typeof(note) FROM kinds"),
              utf8(u8"Пётр|12.50|2024-02-29|1|Заметка|date|boolean|text\n") + "|||0||date|boolean|text\n");
}

TEST_F(OdbcImportTest, AConnectionCutHalfWayLeavesTheDatabaseAsItWas) {
    std::vector<std::string> records;
    for (int i = 1; i <= 300000; ++i) {
        std::string name = "row " + std::to_string(i);
        name.resize(20, ' ');
        std::string sum = std::to_string(i % 100000) + ".25";
        records.push_back(" " + name + std::string(11 - sum.size(), ' ') + sum);
    }
    write_file("cut_run.dbf", dbf_bytes({{"NAME", 'C', 20}, {"SUM", 'N', 11, 2}}, records));
    rows("CREATE TABLE IF NOT EXISTS cut_kept (name varchar(20), sum numeric(11,2)); DELETE FROM cut_kept; "
         "INSERT INTO cut_kept VALUES ('old', 1); COMMIT");
    // Each run with the table its INSERT names, by which its session is told from the last.
    // The cut must land while the run is inside its transaction; a run that got to its
    // commit first (a quick machine, a slow look at the server) is no case: its table is put
    // back as it was and the cut is tried again, a few times at most.
    for (auto [mode, table] : {std::pair<const char*, const char*>{"", "cut\\_run"}, {"--append --table cut_kept", "cut\\_kept"}}) {
        bool cut = false;
        for (int attempt = 0; attempt < 6 && !cut; ++attempt) {
            SCOPED_TRACE(std::string(mode) + " attempt " + std::to_string(attempt));
            pid_t pid = fork();
            if (pid == 0) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
                std::string command = tool("trevik-import") + " --base " + kPgDsn + " " + mode + " cut_run.dbf";
                execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
                _exit(127);
            }
            // As soon as the run's session is inside its transaction, inserting, the server
            // ends it (that session alone: other tests may be using the server at the same time).
            std::string running;
            for (int wait = 0; wait < 500 && running.empty() && waitpid(pid, nullptr, WNOHANG) == 0; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                running = rows("SELECT pid FROM pg_stat_activity WHERE usename = 'trevik' AND pid <> pg_backend_pid() "
                               "AND xact_start IS NOT NULL AND query LIKE 'INSERT INTO \"" + std::string(table) + "\"%'");
            }
            if (!running.empty()) {
                running.pop_back();  // the line feed after the session's number
                rows("SELECT pg_terminate_backend(" + running + ")");
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status)) << status;
            if (WEXITSTATUS(status) == 2) {
                cut = true;
                continue;
            }
            // Not cut in time: the run must have ended whole; undo it for the next try.
            ASSERT_EQ(WEXITSTATUS(status), 0) << "status " << status;
            rows("DROP TABLE IF EXISTS cut_run; DELETE FROM cut_kept; INSERT INTO cut_kept VALUES ('old', 1); COMMIT");
        }
        EXPECT_TRUE(cut) << mode << ": no cut landed inside the run's transaction";
    }
    EXPECT_EQ(rows("SELECT count(*) FROM information_schema.tables WHERE table_name = 'cut_run'"), "0\n");
    EXPECT_EQ(rows("SELECT count(*), min(name), min(sum) FROM cut_kept"), "1|old|1.00\n");
}

// Every data source of the fixtures: a table made from every field type, and a run that
// fails half way (a memo pointer past the memo file's end, in the second record), which
// must leave no table behind, also where the database commits a CREATE TABLE by itself.
TEST_F(OdbcImportTest, OnEverySourceEveryTypeGoesInAndAFailedRunLeavesNoTable) {
    for (const OdbcSource& source : odbc_sources()) {
        std::string dir = ".";
        std::vector<int> blocks;
        write_file(dir + "/kinds.dbt", dbt_bytes({cp866_from_utf8(utf8(u8"Заметка"))}, &blocks));
        std::vector<DbfFieldBytes> fields = {{"NAME", 'C', 6}, {"SUM", 'N', 7, 2}, {"BORN", 'D', 8}, {"OK", 'L', 1},
                                             {"NOTE", 'M', 10}};
        std::string first = std::string(" ") + cp866_from_utf8(utf8(u8"Пётр  ")) + "  12.50" + "20240229" + "T" +
                            "         1";
        std::string second = std::string(" ") + "x     " + "  -1.00" + "        " + "F" + "        99";
        write_file(dir + "/kinds_" + source.name + ".dbf", dbf_bytes(fields, {first}, 0x83));
        write_file(dir + "/kinds_" + source.name + ".dbt", read_file(dir + "/kinds.dbt"));
        write_file(dir + "/broken_" + source.name + ".dbf", dbf_bytes(fields, {first, second}, 0x83));
        write_file(dir + "/broken_" + source.name + ".dbt", read_file(dir + "/kinds.dbt"));
        std::string run = odbc_environment(source) + "TREVIK_CONFIG=none TREVIK_UID='" +
                          source.uid + "' " + tool("trevik-import") + " --base " + source.dsn + " ";
        run_program(run + "--replace kinds_" + source.name + ".dbf");  // a table left by an earlier run
        Outcome ok = run_program(run + "--table kinds_again_" + std::to_string(getpid()) + " kinds_" + source.name + ".dbf");
        EXPECT_EQ(ok.status, 0) << source.name << "\n" << ok.out << ok.err;
        Outcome broken = run_program(run + "broken_" + source.name + ".dbf");
        EXPECT_EQ(broken.status, 9) << source.name << "\n" << broken.out << broken.err;
        EXPECT_NE(broken.out.find(utf8(u8"примечание в блоке 99 за концом файла примечаний")), std::string::npos)
            << source.name << "\n" << broken.out << broken.err;
        Outcome look = run_program(run + "--append --table broken_" + source.name + " kinds_" + source.name + ".dbf");
        EXPECT_EQ(look.status, 6) << source.name << "\n" << look.out << look.err;
        EXPECT_NE(look.out.find(utf8(u8"Нет таблицы с указанным именем!")), std::string::npos) << source.name << "\n" << look.out << look.err;
    }
}

}  // namespace
