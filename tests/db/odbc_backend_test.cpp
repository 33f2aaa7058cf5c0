// The ODBC backend against a real server: the throwaway PostgreSQL cluster of
// tests/db/pg_fixture.sh, reached as data source "trevik_pg" (CTest points ODBCSYSINI and
// ODBCINI at the fixture's files).

#include "app/database.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/db/odbc_sources.h"

namespace {

class OdbcBackendTest : public ::testing::Test {
protected:
    // One connection for the suite. A failure to connect fails each test: thrown out of
    // here it would only mark them skipped, and a run that cannot reach the server would
    // pass.
    static void SetUpTestSuite() {
        use_pg_fixture();
        try {
            backend_ = db::open_odbc(kPgDsn, kPgUser, kPgPassword).release();
        } catch (const db::Error& e) {
            connect_error_ = e.what();
        }
    }
    static void TearDownTestSuite() {
        delete backend_;
        backend_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(backend_, nullptr) << connect_error_; }
    std::string single(const std::string& sql) {
        auto cursor = backend_->execute(sql);
        EXPECT_FALSE(cursor->eof()) << sql;
        return cursor->eof() ? "<no row>" : cursor->value(0);
    }
    static db::Backend* backend_;
    static std::string connect_error_;
};

db::Backend* OdbcBackendTest::backend_ = nullptr;
std::string OdbcBackendTest::connect_error_;

std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const db::Error& e) {
        return e.what();
    }
    return "<no error>";
}

TEST_F(OdbcBackendTest, ValuesArriveAsWindows1251TextInOneFormWhateverTheirType) {
    struct Case { const char* sql; std::string expected; const char* why; };
    const Case cases[] = {
        {"SELECT 'Пётр Ёлкин'::varchar", "Пётр Ёлкин", "Russian text both ways"},
        {"SELECT 'Іі Її Єє'::text", "Іі Її Єє", "Ukrainian letters of Windows-1251"},
        // chr(128512) is an emoji (a surrogate pair in UTF-16), chr(20013) a Chinese character.
        {"SELECT 'a€b' || chr(128512) || 'c' || chr(20013)", "a€b?c?", "no Windows-1251 form: one '?' each"},
        {"SELECT NULL::varchar", "", "null text"},
        {"SELECT NULL::numeric", "", "null number"},
        {"SELECT NULL::date", "", "null date"},
        {"SELECT 1234.5::numeric(12,2)", "1234.50", "scale kept"},
        {"SELECT -0.0725::numeric(6,4)", "-0.0725", "negative fraction"},
        {"SELECT 12345678901234567890.123456789::numeric", "12345678901234567890.123456789", "no float on the way"},
        {"SELECT 42::integer", "42", "integer"},
        {"SELECT 2.5::float8", "2.5", "floating point"},
        {"SELECT DATE '1980-02-29'", "1980-02-29", "date"},
        {"SELECT TIMESTAMP '2024-01-15 08:30:05.75'", "2024-01-15 08:30:05.75", "timestamp, fraction kept"},
        {"SELECT TIMESTAMP '2024-01-15 08:30:05.000001'", "2024-01-15 08:30:05.000001", "a microsecond"},
        {"SELECT TIMESTAMP '0044-03-15 10:00:00 BC'", "0044-03-15 10:00:00 BC", "era kept"},
        {"SELECT TIME '23:59:58'", "23:59:58", "time"},
        {"SELECT TIME '10:11:12.345'", "10:11:12.345", "time, fraction kept"},
        {"SELECT true", "1", "boolean"},
    };
    for (const Case& c : cases) EXPECT_EQ(single(c.sql), c.expected) << c.why << ": " << c.sql;
}

TEST_F(OdbcBackendTest, LongTextsArriveWholeEvenWhenAPieceSplitsACharacter) {
    EXPECT_EQ(single("SELECT repeat('Ж', 5000) || 'конец'"), std::string(5000, "Ж"[0]) + "конец");
    // 2047 units fill the first piece: the pair of the emoji straddles the boundary.
    EXPECT_EQ(single("SELECT repeat('a', 2046) || chr(128512) || 'z'"), std::string(2046, 'a') + "?z");
}

TEST_F(OdbcBackendTest, QueryTextsTravelInWindows1251) {
    EXPECT_EQ(single("SELECT count(*) FROM persons WHERE name = 'Петр Иванов'"), "1");
    EXPECT_EQ(single("SELECT upper('ёж')"), "ЁЖ");
}

TEST_F(OdbcBackendTest, CursorWalksTheRowsAndServesFieldsInAnyOrder) {
    auto cursor = backend_->execute("SELECT id, name, salary FROM persons WHERE id < 3 ORDER BY id");
    ASSERT_EQ(cursor->field_count(), 3);
    ASSERT_FALSE(cursor->eof());
    EXPECT_EQ(cursor->value(2), "1234.50");
    EXPECT_EQ(cursor->value(0), "1");
    EXPECT_EQ(cursor->value(2), "1234.50") << "a field read twice";
    cursor->next();
    ASSERT_FALSE(cursor->eof());
    EXPECT_EQ(cursor->value(1), "Иван Жук");
    cursor->next();
    EXPECT_TRUE(cursor->eof());
    cursor->next();
    EXPECT_TRUE(cursor->eof()) << "next past the end stays at the end";

    auto empty = backend_->execute("SELECT id FROM persons WHERE false");
    EXPECT_TRUE(empty->eof());
    EXPECT_EQ(empty->field_count(), 1);

    auto no_result = backend_->execute("SET search_path TO public");
    EXPECT_TRUE(no_result->eof());
    EXPECT_EQ(no_result->field_count(), 0);
}

TEST_F(OdbcBackendTest, ServerErrorsCarryItsStateAndMessage) {
    std::string message = error_of([] { backend_->execute("SELECT FROM WHERE"); });
    EXPECT_NE(message.find("42601"), std::string::npos) << message;
    EXPECT_NE(message.find("syntax error"), std::string::npos) << message;

    message = error_of([] { backend_->execute("SELECT * FROM no_such_table"); });
    EXPECT_NE(message.find("42P01"), std::string::npos) << message;
    EXPECT_NE(message.find("no_such_table"), std::string::npos) << message;

    // The server quotes the Russian name back: the message is Windows-1251 like the query.
    message = error_of([] { backend_->execute("SELECT * FROM нет_такой"); });
    EXPECT_NE(message.find("\"нет_такой\""), std::string::npos) << message;

    EXPECT_EQ(single("SELECT 1"), "1") << "the connection survives a failed statement";
}

TEST(OdbcConnect, FailuresCarryTheDriversMessageAndNeverThePassword) {
    use_pg_fixture();
    struct Case { std::string dsn, user, password, state, text; const char* why; };
    const Case cases[] = {
        {kPgDsn, kPgUser, "wr;ong}pass", "08001", "password authentication failed", "wrong password"},
        {kPgDsn, "Sekr3t", "Sekr3t", "08001", "password authentication failed", "server echoes the name"},
        {kPgDsn, kPgUser, "", "08001", "password", "no password at all"},
        {"no_such_source", kPgUser, kPgPassword, "IM002", "Data source name not found", "unknown data source"},
    };
    for (const Case& c : cases) {
        std::string message = error_of([&] { db::open_odbc(c.dsn, c.user, c.password); });
        EXPECT_NE(message.find(c.state), std::string::npos) << c.why << ": " << message;
        EXPECT_NE(message.find(c.text), std::string::npos) << c.why << ": " << message;
        if (!c.password.empty()) {
            EXPECT_EQ(message.find(c.password), std::string::npos) << c.why << ": " << message;
        }
        EXPECT_EQ(message.find(kPgPassword), std::string::npos) << c.why << ": " << message;
    }
}

TEST(OdbcConnect, PasswordsWithConnectionStringPunctuationGetThrough) {
    // The fixture's password holds ';', '{', '}' and '=': each would break an unquoted value.
    use_pg_fixture();
    auto backend = db::open_odbc(kPgDsn, kPgUser, kPgPassword);
    auto cursor = backend->execute("SELECT current_user");
    ASSERT_FALSE(cursor->eof());
    EXPECT_EQ(cursor->value(0), kPgUser);
}

// Each fixture's driver through the backend: a query that names a table and a value in
// Russian, and the values it answers. SQLite's driver takes narrow text only, so the driver
// manager converts the query for it; the Russian letters must reach it as themselves.
class OdbcEachDriver : public ::testing::TestWithParam<OdbcSource> {};

TEST_P(OdbcEachDriver, RussianNamesAndValuesTravelBothWays) {
    const OdbcSource& s = GetParam();
    if (s.name == "sqlite" && TREVIK_LEAK_CHECKED)
        GTEST_SKIP() << "SQLite's driver leaves blocks when it is unloaded, which the leak check would count "
                        "against this program; odbc_drivers_test runs that driver without the check";
    use_odbc_source(s);
    size_t slash = s.uid.find('/');
    auto backend = db::open_odbc(s.dsn, s.uid.substr(0, slash), s.uid.substr(slash + 1));
    auto cursor = backend->execute("SELECT name FROM склад WHERE id = 7");
    ASSERT_FALSE(cursor->eof());
    EXPECT_EQ(cursor->value(0), "ящик");
    cursor = backend->execute("SELECT id, born, code FROM goods WHERE name = 'Петр Иванов'");
    ASSERT_FALSE(cursor->eof());
    EXPECT_EQ(cursor->value(0), "1");
    EXPECT_EQ(cursor->value(1), "1980-02-29");
    EXPECT_EQ(cursor->value(2).substr(0, 3), "АБ1") << "CHAR(4): padded by some drivers";
    cursor->next();
    EXPECT_TRUE(cursor->eof());
}

INSTANTIATE_TEST_SUITE_P(Each, OdbcEachDriver, ::testing::ValuesIn(odbc_sources()),
                         [](const ::testing::TestParamInfo<OdbcSource>& s) { return s.param.name; });

}  // namespace
