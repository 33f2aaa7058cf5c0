// Decimal digit-string arithmetic: comparison and subtraction of number texts by value.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "toolkit/toolkit.h"

namespace {

int sign_of(int v) { return (v > 0) - (v < 0); }

// x minus b through szminus, in a block sized exactly as the routine's contract asks.
std::string minus(const char* x, const char* b, int* result = nullptr) {
    std::vector<char> room(std::strlen(x) + std::strlen(b) + 2);
    std::strcpy(room.data(), x);
    int r = szminus(room.data(), b);
    if (result) *result = r;
    return room.data();
}

// A number text's value in ten-thousandths (texts with at most four decimals).
int64_t scaled(const std::string& t) {
    bool negative = !t.empty() && t[0] == '-';
    int64_t whole = 0, frac = 0;
    int frac_digits = 0;
    bool point = false;
    for (char c : t) {
        if (c == '.') {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (point) {
                frac = frac * 10 + (c - '0');
                ++frac_digits;
            } else {
                whole = whole * 10 + (c - '0');
            }
        }
    }
    while (frac_digits < 4) {
        frac *= 10;
        ++frac_digits;
    }
    int64_t v = whole * 10000 + frac;
    return negative ? -v : v;
}

}  // namespace

TEST(Digits, SzsravnComparesByValue) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"12.50", "12.5", 0},
        {"   7", "7", 0},
        {"-3", "2", -1},
        {"10", "9", 1},
        {"-10", "-9", -1},
        {"0.001", ".001", 0},
        {"0", "abc", 0},
        {"99", "100", -1},
        {"12abc", "12", 0},
        {"  -1.5", "-1.50", 0},
        {"5.", "5", 0},
        {"", "", 0},
        {"0.1", "0.09", 1},
        {"-0.1", "-0.09", -1},
        {"1000000000000000000001", "1000000000000000000000", 1},  // beyond machine integers
        {"      12.34", "    -12.34", 1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(sign_of(szsravn(k.a, k.b)), k.sign) << '"' << k.a << "\" vs \"" << k.b << '"';
    }
}

TEST(Digits, SzminusResultTextAndSign) {
    struct Case {
        const char* x;
        const char* b;
        const char* out;
        int sign;
    } cases[] = {
        {"5", "3", "2", 1},
        {"3", "5", "-2", -1},
        {"-3", "-5", "2", 1},
        {"-0.5", "0.3", "-0.8", -1},
        {"0.5", "0.7", "-.2", -1},  // szsub's own minus: no 0 before the point
        {"1.50", "1.5", "", 0},     // zero is the empty text
        {"5", "-3", "8", 1},
        {"0.5", "0.25", "0.25", 1},
        {"100", "1", "99", 1},
        {"1", "100", "-99", -1},
        {"9.99", "-0.01", "10", 1},
        {"", "", "", 0},
        {"-7", "", "-7", -1},
    };
    for (const Case& k : cases) {
        int r = 0;
        EXPECT_EQ(minus(k.x, k.b, &r), k.out) << k.x << " - " << k.b;
        EXPECT_EQ(sign_of(r), k.sign) << k.x << " - " << k.b;
    }
}

// Every pair of a spread of values with up to four decimals, written in the ways the table
// files and the filter write them: the difference's text must hold the exact value.
TEST(Digits, SzminusAgreesWithIntegerArithmetic) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int64_t> value(-2000000, 2000000);
    std::uniform_int_distribution<int> decimals(0, 4), pad(0, 3);
    auto write = [&](int64_t v) {
        int d = decimals(rng);
        int64_t div = 1;
        for (int i = d; i < 4; ++i) div *= 10;
        v -= v % div;  // keep the value exact in d decimals
        int64_t mag = v < 0 ? -v : v;
        char buf[64];
        if (d == 0) {
            std::snprintf(buf, sizeof buf, "%s%lld", v < 0 ? "-" : "", static_cast<long long>(mag / 10000));
        } else {
            std::snprintf(buf, sizeof buf, "%s%lld.%0*lld", v < 0 ? "-" : "",
                          static_cast<long long>(mag / 10000), d,
                          static_cast<long long>((mag % 10000) / div));
        }
        return std::make_pair(std::string(pad(rng), ' ') + buf, v);
    };
    for (int i = 0; i < 3000; ++i) {
        auto [xt, xv] = write(value(rng));
        auto [bt, bv] = write(value(rng));
        int r = 0;
        std::string diff = minus(xt.c_str(), bt.c_str(), &r);
        EXPECT_EQ(scaled(diff), xv - bv) << '"' << xt << "\" - \"" << bt << "\" = " << diff;
        EXPECT_EQ(sign_of(r), (xv > bv) - (xv < bv)) << xt << " - " << bt;
        EXPECT_EQ(sign_of(szsravn(xt.c_str(), bt.c_str())), (xv > bv) - (xv < bv));
    }
}

TEST(Digits, SzdigitsCutsToTheMagnitude) {
    struct Case {
        const char* in;
        const char* out;
        int negative;
    } cases[] = {
        {"  -12.5 ", "12.5", 1},
        {"12abc34", "12", 0},
        {"abc", "", 0},
        {"x-y.5", ".5", 1},
        {"5.", "5.", 0},
        {"+3", "3", 0},
    };
    for (const Case& k : cases) {
        char buf[32];
        std::strcpy(buf, k.in);
        EXPECT_EQ(szdigits(buf), k.negative) << k.in;
        EXPECT_STREQ(buf, k.out) << k.in;
    }
}

TEST(Digits, SznumberAcceptsOnlyWhatSzdigitsReadsWhole) {
    struct Case {
        const char* text;
        int number;
    } cases[] = {
        {"  -12.5 ", 1}, {"+3", 1}, {".5", 1}, {"5.", 1}, {"0", 1},
        {"", 0}, {"  ", 0}, {"-", 0}, {".", 0},
        {"7,5", 0},      // szdigits would read 7
        {"12abc34", 0},  // and 12
        {"1.2.3", 0}, {"1 2", 0}, {"--1", 0}, {"1e5", 0},
    };
    for (const Case& k : cases) EXPECT_EQ(sznumber(k.text), k.number) << '"' << k.text << '"';
}

TEST(Digits, SzalignPadsFractionAndFront) {
    struct Case {
        const char* a;
        const char* b;
        const char* a_out;
        const char* b_out;
    } cases[] = {
        {"99", "100", "099", "100"},
        {"1.5", "12.25", "01.50", "12.25"},
        {"5", ".25", "5.00", "0.25"},
        {"7", "7", "7", "7"},
        {"", "3", "0", "3"},
    };
    for (const Case& k : cases) {
        char a[32], b[32];
        std::strcpy(a, k.a);
        std::strcpy(b, k.b);
        szalign(a, b);
        EXPECT_STREQ(a, k.a_out) << k.a << " / " << k.b;
        EXPECT_STREQ(b, k.b_out) << k.a << " / " << k.b;
    }
}

TEST(Digits, SzaddAndSzsubOnAlignedPairs) {
    char a[16], b[16];
    std::strcpy(a, "95.5");
    std::strcpy(b, "07.5");
    EXPECT_EQ(szadd(a, b), 1);
    EXPECT_STREQ(a, "103.0");  // one character longer, carry in front

    std::strcpy(a, "100");
    std::strcpy(b, "099");
    EXPECT_EQ(szsub(a, b), 0);
    EXPECT_STREQ(a, "0001");

    std::strcpy(a, "099");
    std::strcpy(b, "100");
    EXPECT_EQ(szsub(a, b), 0);
    EXPECT_STREQ(a, "00-1");  // negative: the minus before the first non-zero digit
}

// Texts with several points have no defined result, but must stay inside their blocks
// (the sanitizer build checks every access).
TEST(Digits, SeveralPointsStayInBounds) {
    const char* texts[] = {"1.2.3", "..", ".", "9..9", "0.0.0.1", "-.", "1.", "..5"};
    for (const char* a : texts) {
        for (const char* b : texts) {
            (void)szsravn(a, b);
            (void)minus(a, b);
        }
    }
    // And arbitrary short texts of the characters that matter, each in an exactly sized
    // block, so that an access one byte too far is caught.
    std::mt19937 rng(7);
    const char alphabet[] = "0123456789..--+ x";
    std::uniform_int_distribution<size_t> length(0, 10), pick(0, sizeof alphabet - 2);
    for (int i = 0; i < 5000; ++i) {
        std::string a(length(rng), ' '), b(length(rng), ' ');
        for (char& c : a) c = alphabet[pick(rng)];
        for (char& c : b) c = alphabet[pick(rng)];
        std::vector<char> ea(a.begin(), a.end()), eb(b.begin(), b.end());
        ea.push_back('\0');
        eb.push_back('\0');
        (void)szsravn(ea.data(), eb.data());
        std::string diff = minus(ea.data(), eb.data());
        EXPECT_LE(diff.size(), a.size() + b.size() + 1) << '"' << a << "\" - \"" << b << '"';
    }
}

TEST(Digits, AllocationFailuresAreReported) {
    // szsravn takes four blocks: its copy of a, szminus's copy of b, summi's A and B.
    for (int n = 1; n <= 4; ++n) {
        ReportLog log;
        mem_fail_at(n);
        int r = szsravn("12.5", "3");
        EXPECT_EQ(r, 0) << "failure " << n;
        ASSERT_EQ(log.reports().size(), 1u) << n << "\n" << log.summary();
        EXPECT_EQ(log.reports()[0].code, 8);
        EXPECT_TRUE(SysError_end_requested());
    }
    ReportLog log;
    mem_fail_at(5);  // nothing left to fail: the comparison runs
    EXPECT_GT(szsravn("12.5", "3"), 0);
    EXPECT_TRUE(log.empty());
}
