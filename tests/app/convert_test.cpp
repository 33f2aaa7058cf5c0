// Field value conversion: numbers laid out to their field, text from Windows-1251 to CP866.

#include <gtest/gtest.h>

#include <string>

#include "app/convert.h"
#include "support/test_support.h"
#include "toolkit/codepage.h"
#include "toolkit/toolkit.h"

namespace {

std::string layout(const char* value, int width, int decimals) {
    char* s = nullptr;
    STRCPY(&s, value);
    NUMLAYOUT(&s, width, decimals);
    std::string out = s ? s : "(null)";
    STRFREE(&s);
    return out;
}

TEST(NUMLAYOUT, LaysNumbersOutToWidthAndDecimals) {
    struct Case {
        const char* value;
        int width, decimals;
        const char* laid_out;
    } cases[] = {
        {"12.345", 8, 2, "   12.34"},   // the fraction is cut, not rounded
        {"-5", 5, 1, " -5.0"},
        {"12.5", 4, 0, "  12"},
        {".5", 4, 2, " .50"},
        {"0", 6, 0, "      "},         // zero, like a null, is blanks
        {"0.00", 6, 2, "      "},
        {"", 6, 0, "      "},
        {" 7 \r\n", 3, 0, "  7"},       // trimmed first
        {"999", 2, 0, "999"},           // longer than the width: left longer (fit_number marks it)
        {"99.99", 4, 2, "99.99"},
        {"123.456", 0, 0, "123"},       // no precision: only trimmed and cut at the point
        {"1.239", 5, 2, " 1.23"},
        {"3", 6, -2, "     3"},         // a negative scale gives no decimals
        {"1.2  3", 6, 2, "   1.2"},       // the cut fraction ends in a blank: trimmed, then aligned
        {"\t5", 3, 0, " \t5"},           // a leading tab is neither trimmed nor EMPTY
        {"\n.5", 4, 0, "    "},         // the integer part is a line feed, trimmed away the second time
        {"\n", 3, 0, "   "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout(c.value, c.width, c.decimals), c.laid_out) << c.value << " " << c.width << "," << c.decimals;
}

// A laid-out number longer than its field is stored as '*' in every place, never cut into
// another number.
TEST(fit_number, MarksNumbersThatDoNotFitTheirField) {
    struct Case {
        const char* value;
        int width, decimals, field;
        const char* stored;
        int unfit;
    } cases[] = {
        {"999", 2, 0, 2, "**", 1},
        {"99.99", 4, 2, 4, "****", 1},
        {"12345678901", 0, 0, 10, "**********", 1},  // no precision: the default length 10
        {"-9999", 4, 0, 4, "****", 1},                // the sign counts
        {"12.345", 8, 2, 8, "   12.34", 0},
        {"1234567890", 0, 0, 10, "1234567890", 0},
        {"0", 3, 0, 3, "   ", 0},
    };
    for (const Case& c : cases) {
        char* s = nullptr;
        STRCPY(&s, c.value);
        NUMLAYOUT(&s, c.width, c.decimals);
        EXPECT_EQ(fit_number(&s, c.field), c.unfit) << c.value;
        EXPECT_STREQ(s, c.stored) << c.value;
        STRFREE(&s);
    }
}

std::string to_dos(std::string text) {
    WINTODOS(text.data());
    return text;
}

TEST(WINTODOS, ConvertsWindowsCyrillicToDosCyrillic) {
    struct Case {
        const char* windows;
        const char* dos;
    } cases[] = {
        {"Привет", "\x8F\xE0\xA8\xA2\xA5\xE2"},
        {"АЯая", "\x80\x9F\xA0\xEF"},
        {"Ёё", "\xF0\xF1"},            // CP866 has them: not left to read as other letters
        {"Ўў№", "\xF6\xF7\xFC"},
        {"ЄєЇї", "\xF2\xF3\xF4\xF5"},
        {"Іі", "Ii"},                  // CP866 lacks them: the Latin letters that look alike
        {"°·¤\xA0", "\xF8\xFA\xFD\xFF"},  // signs both pages have
        {"abc 123", "abc 123"},
        {"«Ґ» – ‰", "\"\x83\" - %"},   // characters CP866 lacks: stand-ins, never other letters
    };
    for (const Case& c : cases) EXPECT_EQ(to_dos(c.windows), c.dos) << c.windows;
}

// Every Windows-1251 character that CP866 has arrives as that character, uncounted; every
// other one is counted as a stand-in.
TEST(WINTODOS, CountsExactlyTheCharactersCp866Lacks) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string byte(1, static_cast<char>(b));
        std::string in_dos = cp866_from_utf8(utf8_from_cp1251(byte));
        size_t stand_ins = 0;
        WINTODOS(byte.data(), &stand_ins);
        if (in_dos != "?") {
            EXPECT_EQ(byte, in_dos) << std::hex << b;
            EXPECT_EQ(stand_ins, 0u) << std::hex << b;
        } else {
            EXPECT_EQ(stand_ins, 1u) << std::hex << b;
        }
    }
    std::string text = "Ґанок «2»";
    size_t stand_ins = 5;
    WINTODOS(text.data(), &stand_ins);  // adds to the count it is given
    EXPECT_EQ(stand_ins, 8u);
}

// What a numeric field receives, and what the run is told, once for each changed value: a
// value that is not a plain decimal number is never laid out into another number.
TEST(number_field, StoresPlainNumbersAndMarksEverythingElse) {
    struct Case {
        const char* value;
        int width, decimals, length;
        const char* stored;
        unsigned notes;
    } cases[] = {
        {"12.345", 8, 2, 8, "   12.34", kFractionCut},
        {"12.340", 8, 2, 8, "   12.34", 0},               // only zeros dropped: nothing lost
        {"12.5", 4, 0, 4, "  12", kFractionCut},           // no decimals
        {"123.9", 0, 0, 10, "123", kFractionCut},          // no precision: cut at the point
        {"0", 5, 0, 5, "     ", kZeroAsBlanks},
        {"0.00", 5, 2, 5, "     ", kZeroAsBlanks},
        {"", 5, 0, 5, "     ", 0},                         // a null
        {"  7 ", 3, 0, 3, "  7", 0},
        {"-0.5", 4, 1, 4, "-0.5", 0},
        {"99.99", 4, 2, 4, "****", kUnfit},                // NUMBER(4,2): five characters
        {"-999", 3, 0, 3, "***", kUnfit},
        {"1.0e-07", 10, 8, 10, "**********", kNotNumber},      // exponents are the database layer's to write out
        {"Inf", 6, 2, 6, "******", kNotNumber},
        {"-Infinity", 6, 0, 6, "******", kNotNumber},
        {"abc", 3, 0, 3, "***", kNotNumber},
        {"12,5", 4, 1, 4, "****", kNotNumber},
        {"1.2.3", 5, 0, 5, "*****", kNotNumber},
        {"-", 2, 0, 2, "**", kNotNumber},
        {"+5", 2, 0, 2, "**", kNotNumber},
        {"\n.5", 4, 0, 4, "****", kNotNumber},
        {"123456.789", 8, 2, 8, "********", kUnfit},       // starred, and only that is told
        {"0.5", 3, 2, 3, "***", kUnfit},                   // not also a zero
        {".", 3, 0, 3, "***", kNotNumber},                 // no digit: no number, and no zero
        {"-.", 3, 1, 3, "***", kNotNumber},
        {".5", 4, 2, 4, " .50", 0},
        {"5.", 3, 0, 3, "  5", 0},
        {"-0", 3, 0, 3, "   ", kZeroAsBlanks},
        {"-.000", 4, 2, 4, "    ", kZeroAsBlanks},
        {"  ", 3, 0, 3, "   ", 0},                         // only blanks: a null
    };
    for (const Case& c : cases) {
        std::string out = "left over";
        EXPECT_EQ(number_field(c.value, c.width, c.decimals, c.length, out), c.notes) << c.value;
        EXPECT_EQ(out, c.stored) << c.value;
    }
}

// Laid straight into a field, a value is taken for its n bytes only (a value cut at a NUL)
// and never writes past the field's length, however long its layout.
TEST(number_field, LaysAValueOfKnownLengthIntoItsFieldAndNoFurther) {
    struct Case {
        std::string value;
        size_t n;
        int width, decimals, length;
        std::string stored;
    } cases[] = {
        {std::string("12\0" "99", 5), 2, 4, 0, 4, "  12"},
        {"7.259", 3, 5, 2, 5, " 7.20"},
        {std::string(300, '9'), 300, 6, 2, 6, "******"},
        {"1.5", 3, 8, 2, 3, "***"},      // a width past the field is not written past it
        {"0", 1, 8, 0, 3, "***"},         // nor are the blanks of a zero
    };
    for (const Case& c : cases) {
        std::string field(static_cast<size_t>(c.length) + 2, '#');
        size_t made = 99;
        number_field(c.value.data(), c.n, c.width, c.decimals, c.length, field.data(), &made);
        EXPECT_EQ(field.substr(0, made), c.stored) << c.value;
        EXPECT_EQ(field.substr(static_cast<size_t>(c.length)), "##") << c.value;
    }
}

}  // namespace
