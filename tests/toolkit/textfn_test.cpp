// Text functions: trimming, emptiness, numbers as text, the upper-case mapping, comparison,
// search and the file existence test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "toolkit/toolkit.h"

TEST(Textfn, TrimRightAndBoth) {
    struct Case {
        const char* in;
        bool all;
        const char* out;
    } cases[] = {
        {"AB \r\n", false, "AB"},
        {"AB\t", false, "AB\t"},  // a trailing tab stays
        {"  AB  ", false, "  AB"},
        {"   ", false, ""},
        {"", false, ""},
        {"  AB  ", true, "AB"},
        {"   ", true, ""},
        {"\tAB ", true, "\tAB"},   // only blanks go on the left
        {"\nAB", true, "\nAB"},
        {" A B \n ", true, "A B"},
    };
    for (const Case& k : cases) {
        char buf[32];
        std::strcpy(buf, k.in);
        char* r = k.all ? ALLTRIM(buf) : RTRIM(buf);
        EXPECT_EQ(r, buf);
        EXPECT_STREQ(buf, k.out) << (k.all ? "ALLTRIM " : "RTRIM ") << '"' << k.in << '"';
    }
}

TEST(Textfn, Empty) {
    struct Case {
        const char* t;
        int empty;
    } cases[] = {
        {"", 1}, {"   ", 1}, {"000", 1}, {"0.0", 1}, {" .", 1}, {"0.00", 1},
        {"-0", 0}, {"A", 0}, {"0x", 0}, {"\t", 0}, {"  1", 0},
    };
    for (const Case& k : cases) EXPECT_EQ(EMPTY(k.t), k.empty) << '"' << k.t << '"';
}

TEST(Textfn, Strval) {
    struct Case {
        const char* t;
        int32_t v;
    } cases[] = {
        {" -12ab", -12},
        {"--5", -5},  // two minus signs do not cancel
        {"+-5", -5},
        {"- +5", -5},
        {"abc", 0},
        {"", 0},
        {"007", 7},
        {"12 3", 12},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MIN},  // wraps in 32 bits
        {"4294967297", 1},
        {"99999999999999999999", static_cast<int32_t>(UINT32_C(1661992959))},
    };
    for (const Case& k : cases) EXPECT_EQ(STRVAL(k.t), k.v) << '"' << k.t << '"';
}

TEST(Textfn, Strnorm) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"-007.500", "-7.5"},
        {"0.50", ".5"},
        {"100", "100"},  // no point: trailing zeros are digits
        {"0", ""},
        {"0.0", ""},
        {"-0", "-"},
        {"  +12", "12"},
        {"- 03", "-3"},
        {"12.", "12"},
        {"120.000", "120"},
        {"", ""},
    };
    for (const Case& k : cases) {
        char buf[32];
        std::strcpy(buf, k.in);
        STRNORM(buf);
        EXPECT_STREQ(buf, k.out) << '"' << k.in << '"';
    }
}

TEST(Textfn, Strnum) {
    struct Case {
        uint32_t v;
        int w;
        char c;
        const char* out;
    } cases[] = {
        {0, 9, '0', "000000000"},
        {120, 5, ' ', "  120"},
        {7, 1, ' ', "7"},
        {4294967295u, 12, '0', "004294967295"},
        {12345, 3, ' ', "12345"},  // too narrow: the digits, not a cut or an overrun
    };
    for (const Case& k : cases) {
        char* s = nullptr;
        STRCPY(&s, "previous");
        EXPECT_EQ(STRNUM(k.v, &s, k.w, k.c), s);
        EXPECT_STREQ(s, k.out) << k.v << " w=" << k.w;
        STRFREE(&s);
    }
}

TEST(Textfn, UpperCaseTable) {
    // Every byte against the mapping: ASCII a-z, CP866 а-п and р-я, ї and є; all else kept.
    for (int b = 0; b < 256; ++b) {
        int want = b;
        if (b >= 0x61 && b <= 0x7A) want = b - 0x20;
        if (b >= 0xA0 && b <= 0xAF) want = b - 0x20;
        if (b >= 0xE0 && b <= 0xEF) want = b - 0x50;
        if (b == 0xF5) want = 0xF4;
        if (b == 0xF3) want = 0xF2;
        EXPECT_EQ(static_cast<unsigned char>(CHRUPPER(static_cast<char>(b))), want) << "byte " << b;
    }
    struct Case {
        unsigned char in, out;
    } spot[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'{', '{'}, {0xA0, 0x80}, {0xAF, 0x8F},
        {0xE0, 0x90}, {0xEF, 0x9F}, {0xF3, 0xF2}, {0xF5, 0xF4}, {0xF1, 0xF1}, {0xF7, 0xF7},
        {0xB0, 0xB0}, {0xDF, 0xDF}, {0xF0, 0xF0}, {0x80, 0x80},
    };
    for (const Case& k : spot) {
        EXPECT_EQ(static_cast<unsigned char>(CHRUPPER(static_cast<char>(k.in))), k.out) << int(k.in);
    }
    char t[] = "abc\xA0\xE0\xF3\xF5\xF1x";
    EXPECT_EQ(STRUPPER(t), t);
    EXPECT_STREQ(t, "ABC\x80\x90\xF2\xF4\xF1X");
}

TEST(Textfn, Strcomp) {
    struct Case {
        const char* a;
        const char* b;
        int r;
    } cases[] = {
        {"abc", "ABC  ", 0},
        {"ABC  ", "abc", 0},
        {"AB", "ABC", -1},
        {"ABC", "AB", 1},
        {"AB", "AB C", -1},  // blanks count only at the end
        {"", "   ", 0},
        {"", "", 0},
        {"\xA0\xE0", "\x80\x90", 0},  // CP866 letters compare ignoring case
        {"\x80", "A", -1},            // 0x80 and above sort below ASCII
        {"A", "\xFF", 1},
        {"a", "B", 1},                // the final step compares raw bytes: 'a' > 'B'
        {"ab ", "ab\t", 1},          // a tab is no blank: 0x09 < 0x20
    };
    for (const Case& k : cases) {
        EXPECT_EQ(STRCOMP(k.a, k.b), k.r) << '"' << k.a << "\" vs \"" << k.b << '"';
    }
}

TEST(Textfn, Strat) {
    struct Case {
        const char* t;
        const char* p;
        int i;
        int pos;
    } cases[] = {
        {"xAAB", "ab", 0, 3},  // found inside an earlier partial match
        {"abc", "", 0, 0},
        {"abc", "C", 0, 3},
        {"abcabc", "abc", 1, 4},
        {"abcabc", "abc", 0, 1},
        {"abc", "a", 3, 0},  // start at the end
        {"abc", "a", 9, 0},
        {"abc", "abcd", 0, 0},
        {"", "a", 0, 0},
        {"NAME+\xA0\xE0", "\x80\x90", 0, 6},  // CP866 case folding
        {"aaa", "aa", 1, 2},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(STRAT(k.t, k.p, k.i), k.pos) << '"' << k.t << "\" \"" << k.p << "\" " << k.i;
    }
}

class FileExist : public InTempDir {};

// What the file systems of both systems have; files of Linux's own (pipes, links) and its
// case-sensitive names are in file_exist_posix_test.cpp.
TEST_F(FileExist, OrdinaryVisibleFilesOnly) {
    write_file("TABLE.DBF", "x");
    write_file(".hidden.dbf", "x");
    std::filesystem::create_directory("folder.dbf");
    std::filesystem::create_directory("sub");
    write_file("sub/inner.ntx", "x");

    struct Case {
        const char* path;
        int found;
    } cases[] = {
        {"TABLE.DBF", 1},
        {"missing.dbf", 0},
        {"T*.DBF", 1},
        {"TABLE.DB?", 1},
        {"*.XYZ", 0},
        {".hidden.dbf", 0},
        {".h*", 0},
        {"folder.dbf", 0},
        {"fold*", 0},
        {"sub/inner.ntx", 1},
        {"sub/*.ntx", 1},
        {"*/inner.ntx", 1},
        {"s?b/i*", 1},
        {"*/*.dbf", 0},
        {"sub", 0},
        {"", 0},
    };
    for (const Case& k : cases) EXPECT_EQ(FILEEXIST(k.path), k.found) << k.path;
    std::string full = dir_ + "/TABLE.DBF";
    EXPECT_EQ(FILEEXIST(full.c_str()), 1);
}

TEST_F(FileExist, WildcardSkipsNonFilesButFindsAFileAmongThem) {
    std::filesystem::create_directory("a1");
    std::filesystem::create_directory("a2");
    write_file(".a3", "x");
    EXPECT_EQ(FILEEXIST("a*"), 0);
    EXPECT_EQ(FILEEXIST("*"), 0);
    write_file("a4", "x");
    EXPECT_EQ(FILEEXIST("a*"), 1);
    EXPECT_EQ(FILEEXIST("*"), 1);
}
