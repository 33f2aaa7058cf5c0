// trevik-export against three real ODBC drivers with one table of types and values
// (tests/db/*_schema.sql, table GOODS): PostgreSQL's, through the TAB and COL views;
// MariaDB's and SQLite's, which have no such views, through the drivers' own catalogue.
// Whatever the driver, the file is the one the built-in SQLite path makes of the same
// table, and through SQLite's driver it is that file byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "tests/db/odbc_sources.h"
#include "toolkit/codepage.h"
#include "tests/support/test_support.h"

namespace {

std::string export_program() { return binary_dir() + "/tools/trevik-export/trevik-export"; }

// The file as python3-dbfread reads it (tests/db/dbf_rows.py), or the reader's failure.
std::string read_back(const std::string& file) {
    Outcome r = run_program("/usr/bin/python3 " + source_dir() + "/tests/db/dbf_rows.py '" + file + "'");
    return r.status == 0 ? r.out : "<python3 failed: " + r.out + r.err + ">";
}

// The built-in path's export of a table of the SQLite fixture's file, into folder.
Outcome builtin_export(const std::string& table, const std::string& folder) {
    OdbcSource sqlite = odbc_sources()[2];
    return run_program("(mkdir -p " + folder + " && cd " + folder + " && " + export_program() + " --base '" +
                       sqlite.state + "/goods.db' '" + table + "')");
}

class OdbcDrivers : public InTempDir, public ::testing::WithParamInterface<OdbcSource> {
protected:
    // trevik-export over the driver, the password passed in the environment.
    Outcome run_export(const std::string& args) {
        const OdbcSource& s = GetParam();
        return run_program(odbc_environment(s) + "TREVIK_UID='" + s.uid + "' " + export_program() + " --base " + s.dsn +
                           " " + args);
    }
};

TEST_P(OdbcDrivers, TheFileIsTheBuiltInPathsWhateverTheDriver) {
    Outcome builtin = builtin_export("goods", "builtin");
    ASSERT_EQ(builtin.status, 0) << builtin.err;
    Outcome r = run_export("goods");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string rows = read_back("goods.dbf");
    EXPECT_EQ(rows, read_back("builtin/goods.dbf"));
    // What neither path may lose, whatever the field rules: Russian text, and a number the
    // driver writes with an exponent (1e-07 in a column without precision) as its integer
    // part, not as '*'.
    EXPECT_NE(rows.find("\n1|Петр Иванов|1234.50|0.0725|12|0|1980-02-29|АБ1\n"), std::string::npos) << rows;
    EXPECT_EQ(rows.find('*'), std::string::npos) << rows;
    EXPECT_EQ(r.out, builtin.out) << "the report lines, too";
}

// The program's arguments and output are UTF-8, the test's own texts Windows-1251.
TEST_P(OdbcDrivers, ACyrillicTableNameIsFoundInAnyCase) {
    Outcome r = run_export(utf8_from_cp1251("СКЛАД"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_back(utf8_from_cp1251("СКЛАД.dbf")), "ID,N,11,0;NAME,C,10,0\n7|ящик\n");
    r = run_export(utf8_from_cp1251("нет_такой"));
    EXPECT_EQ(r.status, 6) << r.out << r.err;  // no such table
    EXPECT_NE(r.out.find(utf8_from_cp1251("Нет таблицы с указанным именем: нет_такой")), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Each, OdbcDrivers, ::testing::ValuesIn(odbc_sources()),
                         [](const ::testing::TestParamInfo<OdbcSource>& source) { return source.param.name; });

// MariaDB's driver: PRECISION is a reserved word, and "name" is a string unless the session
// asks for ANSI quotes; the export needs neither views nor settings.
TEST_F(InTempDir, MariaDbNamesAreQuotedInItsOwnWay) {
    OdbcSource maria = odbc_sources()[1];
    Outcome r = run_program(odbc_environment(maria) + "TREVIK_UID='" + maria.uid + "' " + export_program() +
                            " --base " + maria.dsn + " order");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_back("order.dbf"), "PRECISION,N,11,0;SELECT,C,5,0\n1|a\"b\n");
}

// The same file, through the driver and built in, up to the header's update stamp (bytes
// 1 to 3).
TEST_F(InTempDir, SqlitesDriverWritesTheBuiltInPathsFileByteForByte) {
    OdbcSource sqlite = odbc_sources()[2];
    ASSERT_EQ(builtin_export("goods", "builtin").status, 0);
    Outcome r = run_program(odbc_environment(sqlite) + "TREVIK_UID='" + sqlite.uid + "' " + export_program() +
                            " --base " + sqlite.dsn + " goods");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string a = read_file("goods.dbf"), b = read_file("builtin/goods.dbf");
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 4u);
    a.replace(1, 3, "\0\0\0", 3);
    b.replace(1, 3, "\0\0\0", 3);
    EXPECT_TRUE(a == b) << "the files differ";
}

}  // namespace
