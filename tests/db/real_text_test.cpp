// A REAL value's text holds the value exactly: the text reads back as the same double, in
// the fewest digits that do, and wherever SQLite's own 15-digit text also reads back as the
// value (a normal double whose shortest digits number 15 or fewer) it is that very text, as
// the backend delivered it before. Checked on edge values and on random doubles.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "db/decimal_text.h"
#include "db/real_text.h"

namespace {

// The text the backend gives for v through SQLite's formatter.
class SqliteText {
public:
    SqliteText() {
        sqlite3_open(":memory:", &db_);
        sqlite3_prepare_v2(db_, "SELECT ?", -1, &select_, nullptr);
    }
    ~SqliteText() {
        sqlite3_finalize(select_);
        sqlite3_close(db_);
    }
    std::string operator()(double v) {
        sqlite3_bind_double(select_, 1, v);
        sqlite3_step(select_);
        std::string text;
        if (sqlite3_column_type(select_, 0) == SQLITE_FLOAT)
            text.assign(reinterpret_cast<const char*>(sqlite3_column_text(select_, 0)),
                        static_cast<size_t>(sqlite3_column_bytes(select_, 0)));
        sqlite3_reset(select_);
        db::make_plain_decimal(text);
        return text;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

// The text of v; checks that it reads back as v, in plain decimal form, and that it is
// SQLite's own text when that reads back too (for a normal v). Returns its digits, leading
// zeros and the point left out.
std::string check(SqliteText& sqlite_text, double v) {
    if (!std::isfinite(v)) return "";  // a typed decimal past the largest double
    char out[db::kRealTextRoom];
    size_t n = db::plain_real_text(v, out);
    std::string text(out, n);
    EXPECT_GT(n, 0u) << std::hexfloat << v;
    EXPECT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    std::string sqlite = sqlite_text(v);
    if (std::fabs(v) >= DBL_MIN && std::strtod(sqlite.c_str(), nullptr) == v) {
        EXPECT_EQ(text, sqlite) << std::hexfloat << v;
    }
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return digits;
}

TEST(RealText, EdgeValuesKeepEveryDigitTheyNeed) {
    SqliteText sqlite_text;
    const double two53 = 9007199254740992.0;
    struct Case {
        double v;
        const char* text;  // of v (and of -v with a '-' before it)
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {4.9406564584124654e-324, nullptr},  // smallest subnormal: 0.000...5, 5e-324
        {DBL_MIN, nullptr},
        {DBL_MAX, nullptr},
        {1e308, nullptr},
        {1.0, "1.0"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},  // 17 digits: SQLite's text says 0.3
        {2.0 / 3.0, "0.6666666666666666"},    // 16 digits
        {12345678901234.567, "12345678901234.566"},  // the double nearest it: 17 digits
        {999999999999999.0, "999999999999999.0"},
        {1e15, "1000000000000000"},  // SQLite's 1.0e+15, written out
        {1234567890123456.0, "1234567890123456"},
        {two53 + 2, "9007199254740994"},
        {0.00001, "0.00001"},
        {1.2345678901234567e-5, "0.000012345678901234568"},  // the shortest of the double nearest
        {1234.5, "1234.5"},
    };
    for (const Case& c : cases) {
        check(sqlite_text, c.v);
        check(sqlite_text, -c.v);
        if (c.text) {
            char out[db::kRealTextRoom];
            EXPECT_EQ(std::string(out, db::plain_real_text(c.v, out)), c.text);
            std::string negative(c.v == 0 ? "" : "-");
            negative.append(c.text);
            EXPECT_EQ(std::string(out, db::plain_real_text(-c.v, out)), negative);
        }
    }
    char out[db::kRealTextRoom];
    EXPECT_EQ(db::plain_real_text(HUGE_VAL, out), 0u);  // no digits: SQLite's Inf is taken
    EXPECT_EQ(db::plain_real_text(std::nan(""), out), 0u);
    EXPECT_EQ(check(sqlite_text, 4.9406564584124654e-324), "5");
}

TEST(RealText, RandomDoublesKeepTheirShortestDigits) {
    SqliteText sqlite_text;
    std::mt19937_64 random(20261224);
    for (int i = 0; i < 100000; ++i) {
        // Any bit pattern: most need 16 or 17 digits.
        uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) {  // the shortest digits are the text's
            // The shortest digits, by the general search, are the text's digits.
            char sci[40];
            char* end = std::to_chars(sci, sci + sizeof sci, std::fabs(any), std::chars_format::scientific).ptr;
            std::string shortest;
            for (char* p = sci; p < end && *p != 'e'; ++p)
                if (*p != '.') shortest += *p;
            while (shortest.size() > 1 && shortest.back() == '0') shortest.pop_back();
            EXPECT_EQ(check(sqlite_text, any), any == 0 ? "" : shortest) << std::hexfloat << any;
        }
        // A decimal of 1 to 15 digits at any power of ten, as values typed or rounded are.
        int digits = 1 + static_cast<int>(random() % 15);
        long long mantissa = static_cast<long long>(random() % 1000000000000000ULL) % static_cast<long long>(std::pow(10.0, digits));
        int power = static_cast<int>(random() % 600) - 300;
        check(sqlite_text, std::strtod((std::to_string(mantissa) + "e" + std::to_string(power)).c_str(), nullptr));
        // Money: cents.
        check(sqlite_text, static_cast<double>(static_cast<long long>(random() % 100000000000LL)) / 100.0);
        // A stored amount or measure: up to 15 digits with up to 8 after the point.
        int places = static_cast<int>(random() % 9);
        check(sqlite_text, std::strtod((std::to_string(mantissa) + "e-" + std::to_string(places)).c_str(), nullptr));
        if (HasFailure()) break;
    }
}

}  // namespace
