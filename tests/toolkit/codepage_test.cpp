// Code-page conversions at the system's edges.

#include <gtest/gtest.h>

#include "toolkit/codepage.h"

TEST(Codepage, RoundTripsCyrillicThroughUtf8) {
    // "Привет, Ёё №" in Windows-1251 and in CP866.
    const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xB8 \xB9";
    const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2, \xF0\xF1 \xFC";
    const std::string utf8 = reinterpret_cast<const char*>(u8"Привет, Ёё №");
    EXPECT_EQ(utf8_from_cp1251(cp1251), utf8);
    EXPECT_EQ(utf8_from_cp866(cp866), utf8);
    EXPECT_EQ(cp1251_from_utf8(utf8), cp1251);
    EXPECT_EQ(cp866_from_utf8(utf8), cp866);
}

TEST(Codepage, UnmappableBecomesQuestionMark) {
    // A Chinese character and an emoji have no 8-bit form; malformed UTF-8 neither.
    EXPECT_EQ(cp1251_from_utf8(reinterpret_cast<const char*>(u8"a\u4E2Db\U0001F600c")), "a?b?c");
    EXPECT_EQ(cp866_from_utf8("x\xC3y"), "x?y");
    // 0x98 is undefined in Windows-1251.
    EXPECT_EQ(utf8_from_cp1251("\x98"), "\xEF\xBF\xBD");
}
