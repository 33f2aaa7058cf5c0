// REAL values made without SQLite's formatter must be, byte for byte, the text the backend
// made from SQLite's own (sqlite3_column_text, its exponent written out): checked on edge
// values and on random doubles, every one of which either takes the fast way and agrees
// or is left to SQLite's text.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cfloat>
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

// 1 when v took the fast way (and then its text must be SQLite's), 0 when it was left.
int check(SqliteText& sqlite_text, double v) {
    char out[db::kRealTextRoom];
    size_t n = db::plain_real_text(v, out);
    if (n == 0) return 0;
    EXPECT_EQ(std::string(out, n), sqlite_text(v)) << "for " << std::hexfloat << v;
    return 1;
}

TEST(RealText, EdgeValuesAreSqlitesTextOrLeftToIt) {
    SqliteText sqlite_text;
    const double two53 = 9007199254740992.0;
    struct Case {
        double v;
        bool fast;  // whether the fast way takes it
        const char* why;
    } cases[] = {
        {0.0, false, "zero: SQLite's own text decides the sign"},
        {-0.0, false, "negative zero"},
        {4.9406564584124654e-324, false, "smallest subnormal: 15 digits of it are not its shortest 5e-324"},
        {2.2250738585072009e-308, false, "largest subnormal"},
        {DBL_MIN, false, "smallest normal: 17 digits"},
        {DBL_MAX, false, "largest finite: 17 digits"},
        {1e-307, true, "a normal value near the smallest"},
        {1e308, true, "near the largest, written out in 309 digits"},
        {HUGE_VAL, false, "infinity"},
        {1.0, true, "whole number: 1.0"},
        {100.0, true, "whole number with zeros: 100.0"},
        {0.1, true, "shortest 0.1"},
        {0.1 + 0.2, false, "needs 17 digits (0.30000000000000004)"},
        {2.0 / 3.0, false, "needs 16 digits"},
        {123456789012345.0, true, "15 digits, below 10^15"},
        {999999999999999.0, true, "largest 15-digit whole number"},
        {1e15, true, "10^15: SQLite writes 1.0e+15, delivered as 1000000000000000"},
        {1e16, true, "10^16"},
        {1e17, true, "10^17"},
        {1234567890123456.0, false, "16 digits at 10^15"},
        {two53 - 1, false, "2^53 - 1: 16 digits"},
        {two53, false, "2^53"},
        {two53 + 2, false, "2^53 + 2 (2^53 + 1 is no double)"},
        {0.0001, true, "10^-4: SQLite's last power without an exponent"},
        {0.00001, true, "10^-5: SQLite writes 1.0e-05"},
        {1.5e-7, true, "1.5e-07"},
        {1e-300, true, "far below one"},
        {1.2345678901234567e-5, false, "17 digits below 10^-4"},
        {-1234.5, true, "negative"},
        {-1e-7, true, "negative below 10^-4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(check(sqlite_text, c.v), c.fast ? 1 : 0);
        EXPECT_EQ(check(sqlite_text, -c.v), c.fast ? 1 : 0);
    }
}

TEST(RealText, RandomDoublesAreSqlitesTextOrLeftToIt) {
    SqliteText sqlite_text;
    std::mt19937_64 random(20261224);
    long short_ones = 0, short_fast = 0;
    for (int i = 0; i < 100000; ++i) {
        // Any bit pattern: most need 16 or 17 digits and are left to SQLite.
        uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        check(sqlite_text, any);
        // A decimal of 1 to 15 digits at any power of ten, as values typed or rounded are.
        int digits = 1 + static_cast<int>(random() % 15);
        long long mantissa = static_cast<long long>(random() % 1000000000000000ULL) % static_cast<long long>(std::pow(10.0, digits));
        int power = static_cast<int>(random() % 600) - 300;
        double typed = std::strtod((std::to_string(mantissa) + "e" + std::to_string(power)).c_str(), nullptr);
        ++short_ones;
        short_fast += check(sqlite_text, typed);
        // Money: cents.
        check(sqlite_text, static_cast<double>(static_cast<long long>(random() % 100000000000LL)) / 100.0);
        // A stored amount or measure: up to 15 digits with up to 8 after the point, read
        // from its text; here the shortest digits are found without the general search.
        int places = static_cast<int>(random() % 9);
        double stored = std::strtod((std::to_string(mantissa) + "e-" + std::to_string(places)).c_str(), nullptr);
        ++short_ones;
        short_fast += check(sqlite_text, stored);
        if (HasFailure()) break;
    }
    // Nearly all short decimals take the fast way (the rest are zero or subnormal).
    EXPECT_GT(short_fast, short_ones * 9 / 10);
}

}  // namespace
