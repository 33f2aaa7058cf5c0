// The SQLite backend through the run's connection and query objects: read-only access,
// one statement per query, text in Windows-1251, and the catalogue views TAB and COL.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/database.h"
#include "db/make_database.h"
#include "toolkit/codepage.h"
#include "support/test_support.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class SqliteBackend : public InTempDir {
protected:
    void open(const std::string& sql) {
        make_database("base.db", sql);
        connection_.ConnectionString = "Provider=MSDAORA.1;Password=;User ID=;Data Source=base.db";
        connection_.Open();
    }
    Rows query(const std::string& text) {
        query_.Close();
        query_.SQL.Clear();
        query_.SQL.Add(text);
        query_.Open();
        Rows rows;
        while (!query_.Eof()) {
            std::vector<std::string> row;
            for (int i = 0; i < query_.Fields.Count(); ++i) row.push_back(query_.Fields[i].AsString());
            rows.push_back(row);
            query_.Next();
        }
        query_.Close();
        return rows;
    }
    db::TADOConnection connection_;
    db::TADOQuery query_{connection_};
};

TEST_F(SqliteBackend, TheSourceIsNeverWritten) {
    open("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1);");
    std::string before = read_file("base.db");
    for (const char* write : {"DELETE FROM t", "INSERT INTO t VALUES (2)", "CREATE TABLE u(b)",
                              "CREATE TEMP TABLE v(c)", "DROP VIEW COL"}) {
        EXPECT_THROW(query(write), db::Error) << write;
    }
    EXPECT_EQ(query("SELECT count(*) FROM t"), (Rows{{"1"}}));
    EXPECT_EQ(read_file("base.db"), before);
}

TEST_F(SqliteBackend, AQueryIsOneStatement) {
    open("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1);");
    EXPECT_THROW(query("SELECT 1; SELECT 2"), db::Error);
    EXPECT_THROW(query("SELECT a FROM t; DELETE FROM t"), db::Error);
    EXPECT_THROW(query(""), db::Error);
    EXPECT_EQ(query("SELECT a FROM t;"), (Rows{{"1"}}));
    EXPECT_EQ(query("SELECT a FROM t; -- done"), (Rows{{"1"}}));
    EXPECT_EQ(query("SELECT a FROM t /* why */ ;"), (Rows{{"1"}}));
}

TEST_F(SqliteBackend, ValuesArriveAsWindows1251Text) {
    open(utf8(u8"CREATE TABLE t(k, v);"
              u8"INSERT INTO t VALUES (1, NULL), (2, 42), (3, -3.25), (4, 2.0), (5, 'Привет, Ёж №5'),"
              u8"(6, 'Їжак і Єва'), (7, '日本€'), (8, x'00FF1A'), (9, 1e300);"));
    Rows expected = {
        {"1", ""},                 // null reads as the empty text
        {"2", "42"},
        {"3", "-3.25"},            // '.' as the decimal point
        {"4", "2.0"},              // SQLite's own text of a real without an exponent
        {"5", "Привет, Ёж №5"},    // this file is compiled to Windows-1251
        {"6", "Їжак і Єва"},
        {"7", "??\x88"},           // no Windows-1251 form: '?'; the euro sign has one
        {"8", "00FF1A"},           // a blob as hexadecimal digits
        {"9", "1" + std::string(300, '0')},  // 1.0e+300, written out
    };
    EXPECT_EQ(query("SELECT k, v FROM t ORDER BY k"), expected);
}

TEST_F(SqliteBackend, QueryTextsAreConvertedFromWindows1251) {
    open(utf8(u8"CREATE TABLE t(name TEXT); INSERT INTO t VALUES ('Ёлка'), ('Сосна');"));
    EXPECT_EQ(query("SELECT count(*) FROM t WHERE name = 'Ёлка'"), (Rows{{"1"}}));
    EXPECT_EQ(query("SELECT 'Ї' || name FROM t WHERE name LIKE 'Сос%'"), (Rows{{"ЇСосна"}}));
}

TEST_F(SqliteBackend, TabListsTablesAndViewsInUpperCase) {
    open("CREATE TABLE client(a); CREATE TABLE \"Mixed Case\"(b); CREATE VIEW v_client AS SELECT a FROM client;"
         "CREATE INDEX i ON client(a);");
    EXPECT_EQ(query("SELECT TNAME, TABTYPE FROM TAB ORDER BY TNAME"),
              (Rows{{"CLIENT", "TABLE"}, {"MIXED CASE", "TABLE"}, {"V_CLIENT", "VIEW"}}));
    EXPECT_EQ(query("SELECT TNAME FROM TAB WHERE TNAME = 'client'"), Rows{});
}

// What COL reports for each kind of declared type, with the values that decide it.
TEST_F(SqliteBackend, ColDescribesEveryColumnSoThatItsValuesFit) {
    open(utf8(u8"CREATE TABLE t("
              u8" n5 NUMBER(5), n122 NUMBER(12,2), n NUMBER, nneg NUMBER(5,-2),"
              u8" v40 VARCHAR2(40), v3 varchar2(3), c2 CHAR(2), nv NVARCHAR2(10), d DATE, ts TIMESTAMP,"
              u8" tstz TIMESTAMP WITH TIME ZONE,"
              u8" i INTEGER, r REAL, rexp REAL, num NUMERIC, txt TEXT, b BLOB, itxt INTEGER, untyped,"
              u8" vlen VARCHAR);"
              u8"INSERT INTO t VALUES (1, 2.5, 3, 500, 'a', 'abcdef', 'ab', 'x', '2024-01-15', NULL, NULL,"
              u8" -9, 12.5, 1e300, 7, 'Привет мир', x'0102', 'abc', 'xyz', 'Ёжик');"
              u8"INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
              u8" 123456, -3.25, 2.0, 1.5, 'ok', NULL, 5, NULL, NULL);"));
    Rows expected = {
        // COLNO, CNAME, COLTYPE, WIDTH, SCALE, PRECISION
        {"1", "N5", "NUMBER", "22", "0", "5"},
        {"2", "N122", "NUMBER", "22", "2", "12"},
        {"3", "N", "NUMBER", "22", "", ""},
        {"4", "NNEG", "NUMBER", "22", "-2", "5"},
        {"5", "V40", "VARCHAR2", "40", "", ""},
        {"6", "V3", "VARCHAR2", "3", "", ""},            // the declaration, as Oracle would hold it
        {"7", "C2", "CHAR", "2", "", ""},
        {"8", "NV", "NVARCHAR2", "10", "", ""},
        {"9", "D", "DATE", "7", "", ""},                // Oracle's width; the export widens dates
        {"10", "TS", "TIMESTAMP(6)", "11", "", ""},
        {"11", "TSTZ", "TIMESTAMP(6) WITH TIME ZONE", "13", "", ""},
        {"12", "I", "NUMBER", "22", "0", "20"},          // every 64-bit integer fits 20 places
        {"13", "R", "NUMBER", "22", "2", "5"},           // 12.50 and -3.25
        {"14", "REXP", "VARCHAR2", "301", "", ""},       // 1.0e+300 written out is too long for a number field
        {"15", "NUM", "NUMBER", "22", "1", "3"},         // 7 and 1.5
        {"16", "TXT", "VARCHAR2", "10", "", ""},         // characters, not bytes
        {"17", "B", "VARCHAR2", "4", "", ""},            // two hex digits a byte
        {"18", "ITXT", "VARCHAR2", "3", "", ""},         // an INTEGER column holding text
        {"19", "UNTYPED", "VARCHAR2", "3", "", ""},
        {"20", "VLEN", "VARCHAR2", "4", "", ""},
    };
    EXPECT_EQ(query("SELECT COLNO, CNAME, COLTYPE, WIDTH, SCALE, PRECISION FROM COL WHERE TNAME = 'T' ORDER BY COLNO"),
              expected);
}

// SQLite writes very large and very small reals with an exponent; the layer writes them
// out, moving the point along SQLite's own digits, so the number is the one SQLite shows.
TEST_F(SqliteBackend, NumbersArriveInPlainDecimalForm) {
    open("CREATE TABLE t(x);");
    struct Case {
        const char* value;
        std::string delivered;
    } cases[] = {
        {"1e-07", "0.0000001"},
        {"-2.5e-3", "-0.0025"},                  // SQLite's own text has no exponent here
        {"1.5e20", "150000000000000000000"},
        {"-1.25e+16", "-12500000000000000"},
        {"1.0e15", "1000000000000000"},           // SQLite writes 1.0e+15
        {"9.99e307", "999" + std::string(305, '0')},
        {"1e-300", "0." + std::string(299, '0') + "1"},
        {"123456789.125", "123456789.125"},
        {"9e999", "Inf"},                          // no plain form: left for the export to mark
        {"-9e999", "-Inf"},
        {"'1e5'", "1e5"},                          // a text stays the text it is
        {"42", "42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(query(std::string("SELECT ") + c.value), (Rows{{c.delivered}})) << c.value;
}

// Generated columns are columns SELECT * returns; COL lists them in their place.
TEST_F(SqliteBackend, ColListsGeneratedColumnsInTheirPlace) {
    open("CREATE TABLE g(a INTEGER, b INTEGER GENERATED ALWAYS AS (a * 2) VIRTUAL, c VARCHAR2(4),"
         " d TEXT GENERATED ALWAYS AS ('#' || a) STORED, e NUMBER(3));"
         "INSERT INTO g(a, c, e) VALUES (1, 'x', 7), (12, 'yy', 8);");
    EXPECT_EQ(query("SELECT COLNO, CNAME, COLTYPE, WIDTH, SCALE, PRECISION FROM COL WHERE TNAME = 'G' ORDER BY COLNO"),
              (Rows{{"1", "A", "NUMBER", "22", "0", "20"},
                    {"2", "B", "NUMBER", "22", "0", "20"},
                    {"3", "C", "VARCHAR2", "4", "", ""},
                    {"4", "D", "VARCHAR2", "3", "", ""},
                    {"5", "E", "NUMBER", "22", "0", "3"}}));
    EXPECT_EQ(query("SELECT * FROM g ORDER BY a"), (Rows{{"1", "2", "x", "#1", "7"}, {"12", "24", "yy", "#12", "8"}}));
}

// A table may have more columns than a result could once hold measures for (six for each
// column): every column of SQLite's widest table is measured.
TEST_F(SqliteBackend, ColMeasuresEveryColumnOfTheWidestTable) {
    std::string columns, values;
    for (int i = 1; i <= 2000; ++i) {
        columns += (i > 1 ? ", c" : "c") + std::to_string(i) + (i % 2 ? " INTEGER" : " REAL");
        values += (i > 1 ? ", " : "") + (i % 2 ? std::to_string(i) : std::to_string(i) + ".25");
    }
    open("CREATE TABLE wide(" + columns + "); INSERT INTO wide VALUES (" + values + ");");
    Rows col = query("SELECT CNAME, COLTYPE, SCALE, PRECISION FROM COL WHERE TNAME = 'WIDE' ORDER BY COLNO");
    ASSERT_EQ(col.size(), 2000u);
    EXPECT_EQ(col[0], (std::vector<std::string>{"C1", "NUMBER", "0", "20"}));
    EXPECT_EQ(col[1], (std::vector<std::string>{"C2", "NUMBER", "2", "4"}));        // 2.25
    EXPECT_EQ(col[1999], (std::vector<std::string>{"C2000", "NUMBER", "2", "7"}));  // 2000.25
}

// TAB and COL upper-case names the way the export run does, Cyrillic letters included, so
// that the name the run asks for, however typed, is the name they hold.
TEST_F(SqliteBackend, CatalogueNamesAreUpperCasedLikeTheRunsOwn) {
    open(utf8(u8"CREATE TABLE \"клиенты\"(\"имя\" TEXT, \"ґанок\" INTEGER, Kod INTEGER);"
              u8"INSERT INTO \"клиенты\" VALUES ('Іван', 1, 2);"));
    EXPECT_EQ(query("SELECT TNAME FROM TAB"), (Rows{{"КЛИЕНТЫ"}}));
    EXPECT_EQ(query("SELECT CNAME FROM COL WHERE TNAME = 'КЛИЕНТЫ' ORDER BY COLNO"),
              (Rows{{"ИМЯ"}, {"ҐАНОК"}, {"KOD"}}));
}

// A name the catalogue handed out reaches its own table in double quotes after FROM, even
// when SQLite alone would not find it (its case is not folded) or would find the catalogue
// instead (a table named TAB or COL). Catalogue queries, strings and comments stay as they are.
TEST_F(SqliteBackend, QuotedCatalogueNamesReachTheirOwnTables) {
    open(utf8(u8"CREATE TABLE tab(x TEXT); INSERT INTO tab VALUES ('mine');"
              u8"CREATE TABLE Col(y INTEGER); INSERT INTO Col VALUES (5);"
              u8"CREATE TABLE \"клиенты\"(z TEXT); INSERT INTO \"клиенты\" VALUES ('Ёж');"
              u8"CREATE TABLE \"a\"\"b\"(w INTEGER); INSERT INTO \"a\"\"b\" VALUES (7);"));
    EXPECT_EQ(query("SELECT * FROM \"TAB\""), (Rows{{"mine"}}));
    EXPECT_EQ(query("select count(*) from \"COL\" where y > 1"), (Rows{{"1"}}));
    EXPECT_EQ(query("SELECT * FROM \"КЛИЕНТЫ\""), (Rows{{"Ёж"}}));
    EXPECT_EQ(query("SELECT * FROM \"A\"\"B\""), (Rows{{"7"}}));
    EXPECT_EQ(query("SELECT * FROM /* c */ \"tab\" JOIN \"col\" ON 1"), (Rows{{"mine", "5"}}));
    EXPECT_EQ(query("SELECT * FROM \"main\".\"tab\""), (Rows{{"mine"}}));  // already qualified
    // The catalogue is still the catalogue, and quoted names elsewhere are names of columns.
    EXPECT_EQ(query("SELECT TNAME FROM TAB WHERE TNAME = 'TAB'"), (Rows{{"TAB"}}));
    EXPECT_EQ(query("SELECT CNAME FROM COL WHERE TNAME = 'COL'"), (Rows{{"Y"}}));
    EXPECT_EQ(query("SELECT 'FROM \"TAB\"', \"x\" FROM \"TAB\" WHERE \"x\" = 'mine'"), (Rows{{"FROM \"TAB\"", "mine"}}));
}

TEST_F(SqliteBackend, ColOfAnEmptyTableStillGivesUsableWidths) {
    open("CREATE TABLE e(t TEXT, i INTEGER, r REAL, v VARCHAR2(7));");
    EXPECT_EQ(query("SELECT CNAME, COLTYPE, WIDTH, SCALE, PRECISION FROM COL WHERE TNAME = 'E' ORDER BY COLNO"),
              (Rows{{"T", "VARCHAR2", "1", "", ""},
                    {"I", "NUMBER", "22", "0", "20"},
                    {"R", "NUMBER", "22", "0", "20"},
                    {"V", "VARCHAR2", "7", "", ""}}));
}

// The run reads a row's values as views and converts them after all are read: each view
// must still hold its value when the others have been taken, and be the value's text.
TEST_F(SqliteBackend, ARowsViewsHoldTheirValuesTogether) {
    open("CREATE TABLE t(n, i, r, x, c, b, l);"
         "INSERT INTO t VALUES (NULL, 42, 1.5, 2.0 / 3, '" + utf8(u8"Ёлка") + "', x'0AFF', '" + std::string(40, 'w') + "');"
         "INSERT INTO t VALUES (7, -9007199254740993, 1e-7, 1e300, 'b', NULL, '" + std::string(3, 'v') + "');");
    query_.SQL.Add("SELECT * FROM t");
    query_.Open();
    int rows = 0;
    while (!query_.Eof()) {
        std::vector<std::string_view> views;
        for (int i = 0; i < query_.Fields.Count(); ++i) views.push_back(query_.Fields[i].AsView());
        for (int i = 0; i < query_.Fields.Count(); ++i) {
            EXPECT_EQ(std::string(views[static_cast<size_t>(i)]), query_.Fields[i].AsString()) << "row " << rows << " column " << i;
            EXPECT_EQ(views[static_cast<size_t>(i)].data()[views[static_cast<size_t>(i)].size()], '\0');
        }
        ++rows;
        query_.Next();
    }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(query("SELECT r, x, c, b FROM t WHERE n IS NULL"), (Rows{{"1.5", "0.6666666666666666", "Ёлка", "0AFF"}}));  // a REAL with the digits that give it back
}

// A value recoded into a field straight from SQLite's UTF-8 is what the layer's Windows-1251
// view of it becomes in CP866, for every kind of value: texts with stand-ins, NULs,
// malformed bytes and characters neither page has, cut to the field or not.
TEST_F(SqliteBackend, AValueRecodedIntoAFieldIsItsViewInCp866) {
    open("CREATE TABLE t(v);"
         "INSERT INTO t VALUES (NULL), (42), (-1.5), (1e-7), (x'0AFF'), ('" + utf8(u8"«Ґанок» — Ёж №5") + "'),"
         " (CAST(x'D0D180C1810041' AS TEXT)), (CAST(x'E4B8AD00D090' AS TEXT)), ('" + utf8(u8"中文") + "');");
    query_.SQL.Add("SELECT v FROM t");
    query_.Open();
    int rows = 0;
    for (; !query_.Eof(); query_.Next(), ++rows) {
        db::Cursor& row = query_.Row();
        std::string_view view = row.view(0);
        for (size_t room : {size_t{0}, size_t{1}, size_t{3}, size_t{40}}) {
            std::string fused(room + 1, 'x'), stepwise(room + 1, 'x');
            FieldText a = row.cp866_field(0, fused.data(), room);
            FieldText b = cp866_field_from_cp1251(view.data(), view.size(), stepwise.data(), room);
            EXPECT_EQ(std::string(fused.data(), a.written + 1), std::string(stepwise.data(), b.written + 1)) << rows << " " << room;
            EXPECT_EQ(a.cut, b.cut) << rows << " " << room;
            EXPECT_EQ(a.nul, b.nul) << rows << " " << room;
            EXPECT_EQ(a.stand_ins, b.stand_ins) << rows << " " << room;
        }
    }
    EXPECT_EQ(rows, 9);
}

TEST_F(SqliteBackend, QueryObjectsBehaveAsTheRunReliesOn) {
    open("CREATE TABLE t(a); INSERT INTO t VALUES (1);");
    db::TADOConnection unconnected;
    db::TADOQuery orphan(unconnected);
    orphan.SQL.Add("SELECT 1");
    EXPECT_THROW(orphan.Open(), db::Error);
    EXPECT_TRUE(orphan.Eof());   // a closed query is at end of data
    orphan.Close();              // closing a closed query is harmless
    orphan.Close();

    query_.SQL.Clear();
    query_.SQL.Add("SELECT a");
    query_.SQL.Add("FROM t");    // lines are joined with a blank
    query_.Open();
    ASSERT_FALSE(query_.Eof());
    EXPECT_EQ(query_.Fields.Count(), 1);
    EXPECT_THROW(query_.Fields[1].AsString(), db::Error);
    EXPECT_EQ(query_.Row().view(0), "1");
    query_.Next();
    EXPECT_TRUE(query_.Eof());
    EXPECT_THROW(query_.Fields[0].AsString(), db::Error);
    EXPECT_THROW(query_.Row(), db::Error);  // no row to read, as for one field
    query_.Close();
    EXPECT_THROW(query_.Fields.Count(), db::Error);
    EXPECT_THROW(query_.Row(), db::Error);
}

TEST_F(SqliteBackend, ErrorsCarrySqlitesMessage) {
    open("CREATE TABLE t(a);");
    try {
        query("SELECT missing_column FROM t");
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("no such column"), std::string::npos) << e.what();
    }
    write_file("junk.db", std::string(4096, 'x'));
    db::TADOConnection junk;
    junk.ConnectionString = "Data Source=junk.db";
    EXPECT_THROW(junk.Open(), db::Error);
    EXPECT_FALSE(junk.Connected());
}

}  // namespace
