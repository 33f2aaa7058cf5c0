// Numbers written out in plain decimal form, as the database layer delivers them.

#include <gtest/gtest.h>

#include <string>

#include "db/decimal_text.h"

namespace {

TEST(MakePlainDecimal, WritesExponentsOutAndLeavesEverythingElse) {
    struct Case {
        const char* text;
        std::string plain;
    } cases[] = {
        {"1.0e-07", "0.0000001"},
        {"1e-07", "0.0000001"},
        {"-2.5E-3", "-0.0025"},
        {"1.5e+20", "150000000000000000000"},
        {"+1.25e2", "125"},
        {"12.5e-1", "1.25"},
        {"0.0e0", "0"},
        {"-0e5", "-0"},
        {"1.23456789012345e+15", "1234567890123450"},
        {"9.99e+307", "999" + std::string(305, '0')},
        {"5e-324", "0." + std::string(323, '0') + "5"},
        // Not a number with an exponent: left as it is.
        {"1.0e", "1.0e"},
        {"e5", "e5"},
        {".e5", ".e5"},
        {"1e5x", "1e5x"},
        {"1.2.3e4", "1.2.3e4"},
        {"1e+", "1e+"},
        {"1e4001", "1e4001"},  // too many places to write out
        {"Infinity", "Infinity"},
        {"NaN", "NaN"},
        {"none", "none"},
        {"12.50", "12.50"},    // a plain number keeps its own text
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        db::make_plain_decimal(text);
        EXPECT_EQ(text, c.plain) << c.text;
    }
}

}  // namespace
