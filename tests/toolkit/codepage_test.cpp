// Code-page conversions at the system's edges.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

TEST(Codepage, EveryDefinedHighByteComesBackFromUtf8InBothPages) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string byte(1, static_cast<char>(b));
        if (b != 0x98) {  // undefined in Windows-1251
            EXPECT_EQ(cp1251_from_utf8(utf8_from_cp1251(byte)), byte) << "Windows-1251 " << b;
        }
        EXPECT_EQ(cp866_from_utf8(utf8_from_cp866(byte)), byte) << "CP866 " << b;
    }
}

TEST(Codepage, MalformedUtf8BecomesOneQuestionMarkEach) {
    const struct {
        const char* utf8;
        const char* cp1251;
        const char* why;
    } cases[] = {
        {"a\xD0", "a?", "a two-byte lead at the end"},
        {"\xD0z", "?z", "a lead whose next byte is no continuation: that byte starts afresh"},
        {"\x80\xBF", "??", "continuation bytes without a lead"},
        {"\xE2\x84", "?", "a three-byte sequence cut short"},
        {"\xC1\x81", "?", "an overlong form of an ASCII letter is not that letter"},
        {"\xE0\x80\xAF", "?", "nor is an overlong '/'"},
        {"\xFF" "a", "?a", "a byte no sequence starts with"},
    };
    for (const auto& c : cases) EXPECT_EQ(cp1251_from_utf8(c.utf8), c.cp1251) << c.why;
}

TEST(Codepage, AppendingAValueOfKnownLengthKeepsItsNuls) {
    std::string out = "x";
    const unsigned char value[] = {0xD0, 0x90, 0x00, 'b'};  // "А", NUL, "b"
    append_cp1251_from_utf8(out, value, sizeof value);
    EXPECT_EQ(out, std::string("x\xC0\0b", 4));
}

TEST(Codepage, ConvertsTextsByteForByteAndCountsTheStandIns) {
    struct Case {
        const char8_t* windows;  // UTF-8 here, Windows-1251 when converted
        const char8_t* dos;      // UTF-8 of the CP866 text expected
        size_t stand_ins;
    } cases[] = {
        {u8"м’ясо", u8"м'ясо", 1},
        {u8"«Ромашка» — 2…", u8"\"Ромашка\" - 2.", 4},
        {u8"Ґанок, ґудзик", u8"Ганок, гудзик", 2},
        {u8"Київ, Їжак і Єва", u8"Київ, Їжак i Єва", 1},  // і is the Latin i
        {u8"Привет, Ёж №5 ° ·", u8"Привет, Ёж №5 ° ·", 0},
        {u8"€ ™ ‰ ± „x“", u8"E T % + \"x\"", 6},
        {u8"Љиљана, Ђорђе", u8"Лилана, Дорде", 4},
    };
    for (const Case& c : cases) {
        std::string text = cp1251_from_utf8(reinterpret_cast<const char*>(c.windows));
        size_t length = text.size();
        EXPECT_EQ(cp866_from_cp1251_in_place(text.data()), c.stand_ins) << reinterpret_cast<const char*>(c.windows);
        EXPECT_EQ(text.size(), length);
        EXPECT_EQ(utf8_from_cp866(text), reinterpret_cast<const char*>(c.dos));
    }
    EXPECT_EQ(cp866_from_cp1251_in_place(nullptr), 0u);
}

// The run's upper case of a Windows-1251 text: every letter of the page, Cyrillic included.
TEST(Codepage, UpperCasesEveryLetterOfWindows1251) {
    const std::string lower = cp1251_from_utf8(reinterpret_cast<const char*>(u8"abcz абвгдежзийклмнопрстуфхцчшщъыьэюя ёґєіїў ђѓљњќћџјѕ 1.µ«"));
    const std::string upper = cp1251_from_utf8(reinterpret_cast<const char*>(u8"ABCZ АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ ЁҐЄІЇЎ ЂЃЉЊЌЋЏЈЅ 1.µ«"));
    std::string text = lower;
    EXPECT_EQ(cp1251_upper(text.data()), upper);
    text = upper;
    EXPECT_EQ(cp1251_upper(text.data()), upper);  // capitals and signs stay
}

// A value recoded into a field: what the field keeps (up to the first NUL, cut to its room,
// NUL after it) and what the run is told, the same from Windows-1251 and in one pass from
// UTF-8, where every malformed or unmappable sequence is one '?' that is no stand-in.
TEST(Codepage, RecodesAValueIntoAFieldTheSameFromUtf8AsFromWindows1251) {
    struct Case {
        std::string utf8;
        size_t room;
        std::string dos;  // UTF-8 of the CP866 text kept
        bool cut, nul;
        size_t stand_ins;
    } cases[] = {
        {"", 4, "", false, false, 0},
        {reinterpret_cast<const char*>(u8"Поле 5 №7"), 16, reinterpret_cast<const char*>(u8"Поле 5 №7"), false, false, 0},
        {reinterpret_cast<const char*>(u8"Поле"), 4, reinterpret_cast<const char*>(u8"Поле"), false, false, 0},  // exactly full
        {reinterpret_cast<const char*>(u8"Поле"), 3, reinterpret_cast<const char*>(u8"Пол"), true, false, 0},
        {reinterpret_cast<const char*>(u8"«Ґ»—x"), 3, "\"\xD0\x93\"", true, false, 3},  // only stand-ins kept are counted
        {reinterpret_cast<const char*>(u8"«Ґ»—x"), 9, "\"\xD0\x93\"-x", false, false, 4},
        {std::string("ab\0cd", 5), 9, "ab", false, true, 0},
        {std::string("ab\0", 3), 2, "ab", false, true, 0},     // full at the NUL: nothing cut
        {std::string("abc\0", 4), 2, "ab", true, true, 0},     // cut before the NUL, and a NUL after
        {"ab  ", 2, "ab", false, false, 0},                    // only blanks left out: nothing lost
        {"ab  c", 2, "ab", true, false, 0},
    };
    for (const Case& c : cases) {
        const unsigned char* s = reinterpret_cast<const unsigned char*>(c.utf8.data());
        std::string windows = cp1251_from_utf8(c.utf8);
        std::string one(c.room + 1, 'x'), two(c.room + 1, 'x');
        FieldText a = cp866_field_from_utf8(s, c.utf8.size(), one.data(), c.room);
        FieldText b = cp866_field_from_cp1251(windows.data(), windows.size(), two.data(), c.room);
        for (const FieldText& made : {a, b}) {
            EXPECT_EQ(made.cut, c.cut) << c.utf8;
            EXPECT_EQ(made.nul, c.nul) << c.utf8;
            EXPECT_EQ(made.stand_ins, c.stand_ins) << c.utf8;
        }
        EXPECT_EQ(utf8_from_cp866(std::string(one.data(), a.written)), c.dos) << c.utf8;
        EXPECT_EQ(std::string(one.c_str()), std::string(two.c_str())) << c.utf8;  // NUL-ended, same bytes
        EXPECT_EQ(a.written, b.written) << c.utf8;
    }
}

// Every character lands, by UTF-8 into a field, on one byte and at most one count: a
// character Windows-1251 has as by way of it, one only CP866 has as itself, uncounted, and
// any other on a counted stand-in that is neither '?' nor a sign for a letter, or on '?'
// counted as lost.
TEST(Codepage, EveryCharacterRecodesIntoAFieldAsItselfALookAlikeOrACountedQuestionMark) {
    long stand_ins = 0, lost = 0;
    for (uint32_t cp = 1; cp < 0x30000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000) continue;  // no characters
        std::string utf8;
        append_utf8(utf8, cp);
        std::string windows = cp1251_from_utf8(utf8);
        char one[2], two[2];
        FieldText a = cp866_field_from_utf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), one, 1);
        ASSERT_EQ(a.written, 1u) << std::hex << cp;
        if (windows != "?" || cp == '?') {
            FieldText b = cp866_field_from_cp1251(windows.data(), windows.size(), two, 1);
            EXPECT_EQ(one[0], two[0]) << std::hex << cp;
            EXPECT_EQ(a.stand_ins, b.stand_ins) << std::hex << cp;
            EXPECT_EQ(a.lost, 0u) << std::hex << cp;
        } else if (cp866_from_utf8(utf8) != "?") {
            EXPECT_EQ(std::string(1, one[0]), cp866_from_utf8(utf8)) << std::hex << cp;
            EXPECT_EQ(a.stand_ins + a.lost, 0u) << std::hex << cp;
        } else if (a.lost) {
            EXPECT_EQ(one[0], '?') << std::hex << cp;
            EXPECT_EQ(a.stand_ins, 0u) << std::hex << cp;
            ++lost;
        } else {
            EXPECT_EQ(a.stand_ins, 1u) << std::hex << cp;
            EXPECT_TRUE(one[0] != '?' || cp == 0xFF1F) << std::hex << cp;  // only the wide '?' is '?'
            ++stand_ins;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(stand_ins, 900);  // the letters with marks of every Latin and Cyrillic alphabet, and more
    EXPECT_GT(lost, 10000);
}

// The look-alikes: a letter with marks as its letter, a letter of another Cyrillic alphabet
// as the nearest Russian one, ₽ as its letter, the wide forms as the plain ones; what has
// none (a letter of its own, a sign, an emoji, a malformed sequence) is '?' and lost.
TEST(Codepage, CharactersNeitherPageHasAreTheirLookAlikesOrCountedAsLost) {
    struct Case {
        const char8_t* text;
        const char8_t* stored;  // as CP866 read back
        size_t stand_ins, lost;
    } cases[] = {
        {u8"Crème brûlée, Ærø", u8"Creme brulee, ?ro", 4, 1},
        {u8"Łódź, Đorđe, ǖ", u8"Lodz, Dorde, u", 6, 0},
        {u8"ӘҚҢҒҮҰҺӨ әқңғүұһө", u8"АКНГУУХО акнгуухо", 16, 0},
        {u8"Ґанок, Ёж, Ў", u8"Ганок, Ёж, Ў", 1, 0},  // as by way of Windows-1251
        {u8"100 ₽ √ ░", u8"100 Р √ ░", 1, 0},           // the last two CP866 has
        {u8"ＡＢＣ１", u8"ABC1", 4, 0},
        {u8"中文 😀 ß", u8"?? ? ?", 0, 4},
    };
    for (const Case& c : cases) {
        std::string utf8 = reinterpret_cast<const char*>(c.text);
        std::string field(utf8.size() + 1, 'x');
        FieldText made = cp866_field_from_utf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(),
                                               field.data(), utf8.size());
        EXPECT_EQ(utf8_from_cp866(field.substr(0, made.written)), reinterpret_cast<const char*>(c.stored)) << utf8;
        EXPECT_EQ(made.stand_ins, c.stand_ins) << utf8;
        EXPECT_EQ(made.lost, c.lost) << utf8;
    }
    std::string malformed = "a\xE2\x84 \xC1\x81";  // cut short, then overlong
    char field[8];
    FieldText made = cp866_field_from_utf8(reinterpret_cast<const unsigned char*>(malformed.data()), malformed.size(),
                                           field, sizeof field - 1);
    EXPECT_EQ(std::string(field, made.written), "a? ?");
    EXPECT_EQ(made.lost, 2u);
}
