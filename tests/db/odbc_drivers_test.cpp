// trevik-export against three real ODBC drivers with one table of types and values
// (tests/db/*_schema.sql, table GOODS): PostgreSQL's, through the TAB and COL views;
// MariaDB's and SQLite's, which have no such views, through the drivers' own catalogue.
// Whatever the driver, the file is the one the built-in SQLite path makes of the same
// table, and through SQLite's driver it is that file byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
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

// Each driver twice: fetching blocks of rows into bound arrays, and with that forced off
// (TREVIK_ODBC_BLOCKS=0), a row at a time as for a driver that refuses arrays.
struct Way {
    OdbcSource source;
    bool blocks;
};

void PrintTo(const Way& w, std::ostream* os) { *os << w.source.name << (w.blocks ? " in blocks" : " by rows"); }

std::vector<Way> ways() {
    std::vector<Way> all;
    for (const OdbcSource& s : odbc_sources()) {
        all.push_back({s, true});
        all.push_back({s, false});
    }
    return all;
}

// trevik-export over a source, the password passed in the environment.
Outcome export_from(const OdbcSource& s, const std::string& args, const std::string& env = "") {
    return run_program(odbc_environment(s) + env + "TREVIK_UID='" + s.uid + "' " + export_program() + " --base " +
                       s.dsn + " " + args);
}

class OdbcDrivers : public InTempDir, public ::testing::WithParamInterface<Way> {
protected:
    Outcome run_export(const std::string& args) {
        return export_from(GetParam().source, args, GetParam().blocks ? "" : "TREVIK_ODBC_BLOCKS=0 ");
    }
};

TEST_P(OdbcDrivers, TheFileIsTheBuiltInPathsWhateverTheDriver) {
    Outcome builtin = builtin_export("series", "builtin");
    ASSERT_EQ(builtin.status, 0) << builtin.err;
    Outcome r = run_export("series");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string rows = read_back("series.dbf");
    EXPECT_EQ(rows, read_back("builtin/series.dbf")) << "rows over several blocks";
    EXPECT_NE(rows.find("\n1500|row 1500|1875.00|2004-02-09\n"), std::string::npos);

    builtin = builtin_export("goods", "builtin");
    ASSERT_EQ(builtin.status, 0) << builtin.err;
    r = run_export("goods");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    rows = read_back("goods.dbf");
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
    // Only SQLite's driver lacks wide entry points: for it alone the message says that a
    // name with letters beyond ASCII may have reached the database as other characters
    // (its narrow text is UTF-8, so here the table truly is missing; a driver of another
    // code page would not have found СКЛАД either).
    const std::string why = utf8_from_cp1251("не принимает текст в Юникоде");
    EXPECT_EQ(r.out.find(why) != std::string::npos, GetParam().source.name == "sqlite") << r.out;
    r = run_export("missing");
    EXPECT_EQ(r.status, 6) << r.out << r.err;
    EXPECT_EQ(r.out.find(why), std::string::npos) << "an ASCII name passes whole: " << r.out;
}

// An export of table over source s with the driver manager's trace switched on (the
// fixture's files copied into the current folder), in the environment env, its standard
// streams a terminal when asked (script(1)); the trace.
std::string traced_export(const OdbcSource& s, const std::string& table, const std::string& env, Outcome* outcome,
                          bool on_terminal = false) {
    std::filesystem::remove("trace.log");
    if (run_program("cp '" + s.state + "/odbc.ini' '" + s.state + "/odbcinst.ini' .").status != 0) return "<no copy>";
    write_file("odbcinst.ini", read_file("odbcinst.ini") + "[ODBC]\nTrace=Yes\nTraceFile=" +
                                   std::filesystem::current_path().string() + "/trace.log\n");
    OdbcSource traced = s;
    traced.state = std::filesystem::current_path().string();
    if (on_terminal) {
        write_file("run.sh", odbc_environment(traced) + env + "TREVIK_UID='" + s.uid + "' " + export_program() +
                                 " --base " + s.dsn + " " + table + "\n");
        *outcome = run_program("script -qec 'sh run.sh' /dev/null");
    } else {
        *outcome = export_from(traced, table, env);
    }
    return read_file("trace.log");
}

// How many times the trace shows the driver manager entering the call of that source file
// ("SQLFetch.c").
size_t calls_in(const std::string& trace, const std::string& file) {
    size_t calls = 0;
    for (size_t at = 0; (at = trace.find("[" + file + "]", at)) != std::string::npos; ++at)
        if (trace.compare(trace.find('\n', at) + 1, 9, "\t\tEntry:\n") == 0) ++calls;
    return calls;
}

// How often the driver manager was asked for rows, from its trace: in blocks the 1,500
// rows of SERIES take three calls, a row at a time one call each. Its date column is read
// as the server's text through PostgreSQL, a column that must come in the blocks too.
TEST_P(OdbcDrivers, RowsComeInBlocksUnlessForcedOff) {
    Outcome r;
    std::string trace = traced_export(GetParam().source, "series", GetParam().blocks ? "" : "TREVIK_ODBC_BLOCKS=0 ", &r);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    size_t fetches = calls_in(trace, "SQLFetch.c");
    if (GetParam().blocks) {
        EXPECT_LT(fetches, 100u) << "the catalogue's lists take a few calls more";
    } else {
        EXPECT_GT(fetches, 1500u);
    }
}

INSTANTIATE_TEST_SUITE_P(Each, OdbcDrivers, ::testing::ValuesIn(ways()), [](const ::testing::TestParamInfo<Way>& way) {
    return way.param.source.name + (way.param.blocks ? "_blocks" : "_rows");
});

class OdbcQuestions : public InTempDir, public ::testing::WithParamInterface<OdbcSource> {};

// What a run asks before the rows: a database without the views has its list of tables
// read once (not again for the columns), and a run whose progress bar nobody sees (no
// terminal here) asks for no count; on a terminal the count scales the bar.
TEST_P(OdbcQuestions, TheRunAsksTheDatabaseNothingTwice) {
    Outcome r;
    std::string trace = traced_export(GetParam(), "series", "", &r);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_LE(calls_in(trace, "SQLTablesW.c") + calls_in(trace, "SQLTables.c"), 1u);
    EXPECT_LE(calls_in(trace, "SQLColumnsW.c") + calls_in(trace, "SQLColumns.c"), 1u);
    EXPECT_EQ(trace.find("count(*)"), std::string::npos);

    trace = traced_export(GetParam(), "series", "", &r, true);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("100%"), std::string::npos) << "a bar drawn: " << r.out;
    EXPECT_NE(trace.find("count(*)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Each, OdbcQuestions, ::testing::ValuesIn(odbc_sources()),
                         [](const ::testing::TestParamInfo<OdbcSource>& s) { return s.param.name; });

// MariaDB's driver: PRECISION is a reserved word, and "name" is a string unless the session
// asks for ANSI quotes; the export needs neither views nor settings.
TEST_F(InTempDir, MariaDbNamesAreQuotedInItsOwnWay) {
    Outcome r = export_from(odbc_sources()[1], "order");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_back("order.dbf"), "PRECISION,N,11,0;SELECT,C,5,0\n1|a\"b\n");
}

// The port a fixture's server listens on, from its odbc.ini.
std::string fixture_port(const OdbcSource& s) {
    std::string ini = read_file(s.state + "/odbc.ini");
    size_t at = ini.find("Port=");
    return at == std::string::npos ? "" : ini.substr(at + 5, ini.find('\n', at) - at - 5);
}

// --base takes a whole connection string: a data source with keys of the driver's own (the
// PostgreSQL driver's for reading a result as it comes), or no data source at all. The
// password is still the one of --uid / TREVIK_UID; one written into the string is refused,
// and not shown.
TEST_F(InTempDir, TheBaseMayBeAWholeConnectionString) {
    OdbcSource pg = odbc_sources()[0], maria = odbc_sources()[1];
    struct Case {
        OdbcSource source;
        std::string base;
    } cases[] = {
        {pg, "'DSN=trevik_pg;UseDeclareFetch=1;Fetch=100'"},
        {maria, "'Driver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so;Server=127.0.0.1;Port=" + fixture_port(maria) +
                    ";Database=trevik'"},
    };
    for (const Case& c : cases) {
        Outcome r = run_program(odbc_environment(c.source) + "TREVIK_UID='" + c.source.uid + "' " + export_program() +
                                " --base " + c.base + " series");
        ASSERT_EQ(r.status, 0) << c.base << ": " << r.out << r.err;
        EXPECT_NE(read_back("series.dbf").find("\n1500|row 1500|1875.00|2004-02-09\n"), std::string::npos) << c.base;
    }
    Outcome r = run_program(odbc_environment(pg) + "TREVIK_UID=trevik/x " + export_program() +
                            " --base 'DSN=trevik_pg;pwd={Sekr3t;}' series");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(utf8_from_cp1251("не должна содержать пароль")), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find("Sekr3t"), std::string::npos) << r.out << r.err;
}

// The same file, through the driver and built in, up to the header's update stamp (bytes
// 1 to 3 and 12 to 14). LOOSE holds values longer than their declared size, longer than a
// block's array for them: the fields are cut, and the cuts counted, as on the built-in path.
class SqliteDriver : public OdbcDrivers {};

TEST_P(SqliteDriver, WritesTheBuiltInPathsFileByteForByte) {
    for (const char* table : {"goods", "series", "loose"}) {
        Outcome builtin = builtin_export(table, "builtin");
        ASSERT_EQ(builtin.status, 0) << builtin.err;
        Outcome r = run_export(table);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, builtin.out) << table;
        std::string a = read_file(std::string(table) + ".dbf"), b = read_file("builtin/" + std::string(table) + ".dbf");
        ASSERT_EQ(a.size(), b.size()) << table;
        ASSERT_GT(a.size(), 15u);
        for (size_t at : {1, 2, 3, 12, 13, 14}) a[at] = b[at] = 0;
        EXPECT_TRUE(a == b) << table << ": the files differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Both, SqliteDriver, ::testing::Values(Way{odbc_sources()[2], true}, Way{odbc_sources()[2], false}),
                         [](const ::testing::TestParamInfo<Way>& way) { return way.param.blocks ? "blocks" : "rows"; });

}  // namespace
