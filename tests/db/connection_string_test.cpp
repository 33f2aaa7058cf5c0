// The connection string: what the run builds is what the layer reads, also for values that
// hold ';', quotes or blanks.

#include <gtest/gtest.h>

#include "app/database.h"

#include <string>

namespace {

// Checks how a connection string is split into settings, how values are quoted for it, and which
// backend a data source leads to. Quoting and parsing are tested as inverses of each other, so a
// change to one side's rules needs the matching change on the other. Failed connections must
// surface as db::Error, and the functions that classify a data source must agree with one another.
TEST(ConnectionString, ReadsTheRunsString) {
    db::ConnectionSettings s = db::parse_connection_string(
        "Provider=MSDAORA.1;Password=tiger;Persist Security Info=True;User ID=scott;Data Source=demo.db");
    EXPECT_EQ(s.provider, "MSDAORA.1");
    EXPECT_EQ(s.password, "tiger");
    EXPECT_EQ(s.user, "scott");
    EXPECT_EQ(s.data_source, "demo.db");
}

// Blanks around an unquoted key or value are dropped, so " password = pw " gives "pw". Inside
// quotes a semicolon is plain text and a doubled quote stands for one.
TEST(ConnectionString, KeysIgnoreCaseAndBlanksQuotedValuesKeepEverything) {
    struct Case {
        const char* text;
        const char* password;
        const char* source;
    } cases[] = {
        {" password = pw ; data source = x.db ", "pw", "x.db"},
        {"Password=\"a;b\"\"c\";Data Source=x", "a;b\"c", "x"},     // doubled quote inside
        {"Password='it''s';Data Source='my base.db'", "it's", "my base.db"},
        {"Password=\" lead\";Data Source=x", " lead", "x"},         // quoted blanks stay
        {"Password=;Data Source=x", "", "x"},                       // empty value
        {"junk;Password=p;Data Source=x", "p", "x"},                // piece without '='
    };
    for (const Case& c : cases) {
        db::ConnectionSettings s = db::parse_connection_string(c.text);
        EXPECT_EQ(s.password, c.password) << c.text;
        EXPECT_EQ(s.data_source, c.source) << c.text;
    }
}

TEST(ConnectionString, QuotedValuesSurviveTheRoundTrip) {
    // The entry with both kinds of quote and a semicolon cannot be handled by merely picking the
    // other quote character.
    for (std::string value : {"plain", "semi;colon", "quote\"d", "it's", "both'\";", " lead", "trail ", ""}) {
        // The value is followed by further keys, so one that ends too early or runs on also spoils
        // the fields after it.
        std::string text = "Password=" + db::quote_connection_value(value) +
                           ";User ID=" + db::quote_connection_value(value) + ";Data Source=x";
        db::ConnectionSettings s = db::parse_connection_string(text);
        EXPECT_EQ(s.password, value) << text;
        EXPECT_EQ(s.user, value) << text;
        EXPECT_EQ(s.data_source, "x") << text;
    }
    // The round trip would pass with needless quotes too, so the bare form is checked separately.
    EXPECT_EQ(db::quote_connection_value("plain"), "plain");
}

TEST(Connect, ADataSourceThatIsNoSqliteFileNeedsOdbc) {
#ifndef TREVIK_HAVE_ODBC
    db::ConnectionSettings s;
    // A bare name, with neither a path nor a file extension, counts as an ODBC source.
    s.data_source = "ORCL";
    try {
        db::connect(s);
        // Reached only if connect returns without throwing.
        FAIL() << "connected to an ODBC name without an ODBC backend";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("ODBC"), std::string::npos) << e.what();
    }
#else
    GTEST_SKIP() << "built with the ODBC backend";
#endif
}

TEST(Connect, AMissingSqliteFileIsADatabaseError) {
    db::ConnectionSettings s;
    // The folder is missing as well, so the open fails even if SQLite may create files.
    s.data_source = "/nonexistent/dir/base.db";
    EXPECT_THROW(db::connect(s), db::Error);
    s.data_source = "";
    EXPECT_THROW(db::connect(s), db::Error);
}

}  // namespace

// Which backend a Data Source selects (the one choice of the reading and the inserting
// side): a whole ODBC connection string goes to ODBC even when it holds a driver's path.
TEST(DataSource, AConnectionStringIsNoFileName) {
    struct Case {
        const char* source;
        bool sqlite;
    } cases[] = {
        {"demo.db", true},
        {"data/demo", true},
        {"SALES", false},
        {"DSN=trevik_pg;UseDeclareFetch=1", false},
        {"Driver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so;Server=127.0.0.1", false},
        {" driver = {MariaDB Unicode};Server=db", false},
        {"/srv/a=b.db", true},  // a path, though it holds '='
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db::names_sqlite_file(c.source), c.sqlite) << c.source;
        db::ConnectionSettings settings;
        settings.data_source = c.source;
        EXPECT_EQ(db::backend_kind(settings), c.sqlite ? db::BackendKind::sqlite : db::BackendKind::odbc) << c.source;
        // An ODBC connection string is a source that is no SQLite file and holds '='. "SALES" has
        // no '=' and is a bare source name, while "/srv/a=b.db" has one but is a path, so both
        // give false.
        EXPECT_EQ(db::is_odbc_connection_string(c.source), !c.sqlite && std::string(c.source).find('=') != std::string::npos)
            << c.source;
    }
}
