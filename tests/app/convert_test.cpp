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
        {"\x80\x98", "\x80\x98"},      // characters CP866 lacks stay as they are
    };
    for (const Case& c : cases) EXPECT_EQ(to_dos(c.windows), c.dos) << c.windows;
}

// Every Windows-1251 character that CP866 has arrives as that character; the rest keep
// their byte (І and і their Latin look-alikes).
TEST(WINTODOS, KeepsEveryCharacterBothPagesHave) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string byte(1, static_cast<char>(b));
        std::string in_dos = cp866_from_utf8(utf8_from_cp1251(byte));
        std::string converted = to_dos(byte);
        if (b == 0xB2 || b == 0xB3) EXPECT_EQ(converted, b == 0xB2 ? "I" : "i");
        else if (in_dos != "?") EXPECT_EQ(converted, in_dos) << std::hex << b;
        else EXPECT_EQ(converted, byte) << std::hex << b;
    }
}

}  // namespace
