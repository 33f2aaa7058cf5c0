// Dynamic strings: copying, joining, filling, cutting, and what an allocation failure
// leaves behind.

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "toolkit/toolkit.h"

namespace {

// Owns a dynamic string for the length of a test.
struct Str {
    char* p = nullptr;
    explicit Str(const char* t = nullptr) {
        if (t) STRCPY(&p, t);
    }
    ~Str() { STRFREE(&p); }
    Str(const Str&) = delete;
    Str& operator=(const Str&) = delete;
    std::string text() const { return p ? std::string(p) : std::string("<null>"); }
};

}  // namespace

TEST(Dynstr, CopyGivesOwnExactBlockAndNullSourceIsEmpty) {
    Str s("old text");
    const char* src = "abc";
    ASSERT_EQ(STRCPY(&s.p, src), s.p);
    EXPECT_NE(s.p, src);
    EXPECT_EQ(s.text(), "abc");
    STRCPY(&s.p, nullptr);
    ASSERT_NE(s.p, nullptr);
    EXPECT_EQ(s.text(), "");
    Str absent;
    STRCPY(&absent.p, "x");  // a null variable gets a block
    EXPECT_EQ(absent.text(), "x");
}

TEST(Dynstr, SimAndNewMakeRoomOfTheGivenSize) {
    Str s;
    STRSIM(&s.p, 4, '*');
    EXPECT_EQ(s.text(), "****");
    STRSIM(&s.p, 5, '\0');
    EXPECT_EQ(s.text(), "");
    for (int i = 0; i < 5; ++i) s.p[i] = 'z';  // the room is really there (sanitizer build)
    EXPECT_EQ(s.text(), "zzzzz");

    char* n = STRNEW(3);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n[0], '\0');
    EXPECT_EQ(n[3], '\0');
    n[0] = n[1] = n[2] = 'q';
    EXPECT_STREQ(n, "qqq");
    STRFREE(&n);
    EXPECT_EQ(n, nullptr);
}

TEST(Dynstr, JoinCatSetAdd) {
    Str s("zz");
    STRJOIN(&s.p, "ab", "cd");
    EXPECT_EQ(s.text(), "abcd");
    STRCAT(&s.p, "ef");
    EXPECT_EQ(s.text(), "abcdef");
    STRCAT(&s.p, s.p);  // appending a text to itself reads it before the old block goes
    EXPECT_EQ(s.text(), "abcdefabcdef");

    Str set("junk");
    STRSET(&set.p, "SELECT ", "a", ",b", " FROM t", static_cast<char*>(nullptr));
    EXPECT_EQ(set.text(), "SELECT a,b FROM t");

    Str add;
    STRADD(&add.p, "x", "", "yz", static_cast<char*>(nullptr));
    EXPECT_EQ(add.text(), "xyz");
    Str none;
    STRADD(&none.p, static_cast<char*>(nullptr));
    EXPECT_EQ(none.text(), "");

    Str absent;
    STRCAT(&absent.p, "q");
    EXPECT_EQ(absent.text(), "q");
}

TEST(Dynstr, FreeNReleasesEveryVariable) {
    char* a = nullptr;
    char* b = nullptr;
    char* c = nullptr;
    STRCPY(&a, "a");
    STRCPY(&c, "c");
    STRFREEN(&a, &b, &c, static_cast<char**>(nullptr));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c, nullptr);
}

TEST(Dynstr, FillWritesIntoAFixedBuffer) {
    char buf[8] = "abcdefg";
    EXPECT_EQ(STRFILL(buf, 3, '-'), buf);
    EXPECT_STREQ(buf, "---");
    STRFILL(buf, 0, '-');
    EXPECT_STREQ(buf, "");
}

TEST(Dynstr, PadLeftAndRight) {
    struct Case {
        const char* in;  // null: absent variable
        bool left;
        int w;
        char c;
        const char* out;
    } cases[] = {
        {"12345", true, 3, ' ', "12345"},  // PADL never cuts
        {"12345", false, 3, ' ', "123"},   // PADR always gives exactly w
        {"", false, 3, '0', "000"},
        {nullptr, false, 3, '0', "000"},
        {"7", true, 3, '0', "007"},
        {nullptr, true, 2, '*', "**"},
        {nullptr, true, 0, '*', ""},
        {"ab", false, 5, '.', "ab..."},
        {"abc", true, 3, ' ', "abc"},
        {"abc", false, 0, ' ', ""},
    };
    for (const Case& k : cases) {
        Str s(k.in);
        char* r = k.left ? PADL(&s.p, k.w, k.c) : PADR(&s.p, k.w, k.c);
        EXPECT_EQ(r, s.p);
        EXPECT_EQ(s.text(), k.out) << (k.left ? "PADL " : "PADR ") << (k.in ? k.in : "<null>")
                                   << " " << k.w;
    }
}

TEST(Dynstr, SubstrAndSubstrTo) {
    struct Case {
        const char* t;
        int p;
        int n;  // SUBSTR length; -1: SUBSTRTO with delimiter d
        char d;
        const char* out;
    } cases[] = {
        {"ABCDE", 2, 3, 0, "BCD"},
        {"ABCDE", 4, 0, 0, "DE"},  // length 0 means the whole text's length
        {"ABCDE", 4, 9, 0, "DE"},  // stops where the text ends
        {"ABCDE", 6, 3, 0, ""},
        {"ABCDE", 0, 3, 0, ""},
        {"ABCDE", 5, 1, 0, "E"},
        {"", 1, 0, 0, ""},
        {"A.B.C", 1, -1, '.', "A"},
        {"A.B.C", 3, -1, '.', "B"},
        {"A.B.C", 5, -1, '.', "C"},
        {"A.B.C", 2, -1, '.', ""},  // starts on the delimiter
        {"ABC", 2, -1, ';', "BC"},  // no delimiter: the whole rest
        {"ABC", 4, -1, ';', ""},
        {"ABC", 0, -1, ';', ""},
    };
    for (const Case& k : cases) {
        Str s("previous");
        if (k.n >= 0) {
            SUBSTR(k.t, &s.p, k.p, k.n);
        } else {
            SUBSTRTO(k.t, &s.p, k.p, k.d);
        }
        EXPECT_EQ(s.text(), k.out) << k.t << " p=" << k.p << " n=" << k.n;
    }
}

TEST(Dynstr, SubstrLeavesRoomAndMayCutItsOwnText) {
    Str s;
    SUBSTR("ABCDE", &s.p, 5, 4);  // one character copied, room for four
    EXPECT_EQ(s.text(), "E");
    s.p[3] = 'x';  // inside the block (sanitizer build checks)
    s.p[4] = '\0';

    Str own("ABCDE");
    SUBSTR(own.p, &own.p, 2, 3);
    EXPECT_EQ(own.text(), "BCD");
    Str own2("k1;k2");
    SUBSTRTO(own2.p, &own2.p, 4, ';');
    EXPECT_EQ(own2.text(), "k2");
}

// Each allocating routine, its first allocation refused: a report with code 8, the variable
// left null, and no write into the missing block.
TEST(Dynstr, AllocationFailureIsReportedAndLeavesNull) {
    struct Case {
        const char* name;
        const char* tag;  // the report names the routine whose block was missing
        char* (*run)(char** s);
    } cases[] = {
        {"STRCPY", "STRCPY", [](char** s) { return STRCPY(s, "abc"); }},
        {"STRSIM", "STRSIM", [](char** s) { return STRSIM(s, 5, 'x'); }},
        {"STRJOIN", "STRJOIN", [](char** s) { return STRJOIN(s, "a", "b"); }},
        {"STRCAT", "STRCAT", [](char** s) { return STRCAT(s, "b"); }},
        {"STRSET", "STRCPY", [](char** s) { return STRSET(s, "a", "b", static_cast<char*>(nullptr)); }},
        {"STRADD", "STRCAT", [](char** s) { return STRADD(s, "a", "b", static_cast<char*>(nullptr)); }},
        {"PADL", "PADL", [](char** s) { return PADL(s, 9, ' '); }},
        {"PADR", "PADR", [](char** s) { return PADR(s, 2, ' '); }},
        {"SUBSTR", "SUBSTR", [](char** s) { return SUBSTR("ABCDE", s, 2, 2); }},
        {"SUBSTRTO", "SUBSTRTO", [](char** s) { return SUBSTRTO("A;B", s, 1, ';'); }},
        {"STRNUM", "STRSIM", [](char** s) { return STRNUM(42, s, 5, ' '); }},
    };
    for (const Case& k : cases) {
        ReportLog log;
        Str s("old");
        mem_fail_at(1);
        EXPECT_EQ(k.run(&s.p), nullptr) << k.name;
        EXPECT_EQ(s.p, nullptr) << k.name;
        ASSERT_EQ(log.reports().size(), 1u) << k.name << "\n" << log.summary();
        EXPECT_EQ(log.reports()[0].code, 8) << k.name;
        EXPECT_EQ(log.reports()[0].text.rfind(std::string(k.tag) + "-", 0), 0u) << log.summary();
        EXPECT_TRUE(SysError_end_requested());
    }
    ReportLog log;
    mem_fail_at(1);
    EXPECT_EQ(STRNEW(4), nullptr);
    ASSERT_EQ(log.reports().size(), 1u);
    EXPECT_EQ(log.reports()[0].code, 8);
}

TEST(Dynstr, SetStopsAtTheFailedPiece) {
    ReportLog log;
    Str s;
    mem_fail_at(2);  // STRCPY of the first text succeeds, the first append fails
    EXPECT_EQ(STRSET(&s.p, "a", "b", "c", static_cast<char*>(nullptr)), nullptr);
    EXPECT_EQ(s.p, nullptr);  // not "c": a text with a piece missing would look whole
    EXPECT_EQ(log.reports().size(), 1u);
}
