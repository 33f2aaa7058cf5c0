// trevik-import into the throwaway PostgreSQL server of tests/db/pg_fixture.sh, run as a
// program: the round trip of a fixed table through the server, the server's own types for
// every field type, and, on every fixture's data source, a failed run that must leave no
// table. (A connection cut half way: odbc_import_posix_test.cpp.)

#include <filesystem>
#include <string>
#include <vector>

#include "db/make_database.h"
#include "tests/db/odbc_import_fixture.h"
#include "tests/db/odbc_sources.h"
#include "tests/tools/dbf_bytes.h"
#include "toolkit/platform.h"

namespace {

std::string without_dates(std::string file) {
    for (size_t at : {1, 2, 3, 12, 13, 14})
        if (at < file.size()) file[at] = 0;
    return file;
}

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
    ASSERT_TRUE(std::filesystem::create_directory("back"));
    Outcome c = run_program(tool("trevik-export") + " --base " + kPgDsn + " rt_trip", "back");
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
        // The programs inherit the source's files (on Linux), its login, and, for SQLite's
        // driver, no leak check (see odbc_environment).
        use_odbc_source(source);
        set_environment("TREVIK_UID", source.uid);
        if (source.name == "sqlite") set_environment("ASAN_OPTIONS", "detect_leaks=0");
        std::string run = tool("trevik-import") + " --base " + source.dsn + " ";
        run_program(run + "--replace kinds_" + source.name + ".dbf");  // a table left by an earlier run
        Outcome ok = run_program(run + "--table kinds_again_" + std::to_string(os_process_id()) + " kinds_" + source.name + ".dbf");
        EXPECT_EQ(ok.status, 0) << source.name << "\n" << ok.out << ok.err;
        Outcome broken = run_program(run + "broken_" + source.name + ".dbf");
        EXPECT_EQ(broken.status, 9) << source.name << "\n" << broken.out << broken.err;
        EXPECT_NE(broken.out.find(utf8(u8"примечание в блоке 99 за концом файла примечаний")), std::string::npos)
            << source.name << "\n" << broken.out << broken.err;
        Outcome look = run_program(run + "--append --table broken_" + source.name + " kinds_" + source.name + ".dbf");
        EXPECT_EQ(look.status, 6) << source.name << "\n" << look.out << look.err;
        EXPECT_NE(look.out.find(utf8(u8"Нет таблицы с указанным именем!")), std::string::npos) << source.name << "\n" << look.out << look.err;
        if (source.name == "sqlite") unset_environment("ASAN_OPTIONS");
    }
}

}  // namespace
