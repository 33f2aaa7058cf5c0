// String lists and integer arrays: the header, resizing, splitting, freeing, and what an
// allocation failure leaves behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "toolkit/toolkit.h"

namespace {

std::vector<std::string> elements(char** list) {
    std::vector<std::string> out;
    for (int i = 1; i <= M_COUNT(list); ++i) out.push_back(list[i] ? list[i] : "<null>");
    return out;
}

}  // namespace

TEST(Lists, HeaderHoldsMarkAndCount) {
    char** list = nullptr;
    EXPECT_EQ(M_COUNT(list), -1);
    M_ASIZE(&list, 0);
    EXPECT_STREQ(list[0], "INI*     ");
    M_ASIZE(&list, 12);
    EXPECT_STREQ(list[0], "INI*12   ");
    EXPECT_EQ(M_COUNT(list), 12);
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(list[i], nullptr);
    M_ASIZE(&list, 99999);
    EXPECT_STREQ(list[0], "INI*99999");
    EXPECT_EQ(M_COUNT(list), 99999);
    M_FREE(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(Lists, CountNeedsTheMark) {
    char header[] = "XNI*3    ";
    char* fake[4] = {header, nullptr, nullptr, nullptr};
    EXPECT_EQ(M_COUNT(fake), -1);
    char* no_header[2] = {nullptr, nullptr};
    EXPECT_EQ(M_COUNT(no_header), -1);
    char ini[] = "INI*7    ";
    char* real[1] = {ini};
    EXPECT_EQ(M_COUNT(real), 7);
}

TEST(Lists, ResizeMovesKeepsAndFreesStrings) {
    char** list = nullptr;
    EXPECT_EQ(M_ADD(&list, "one"), 1);  // adding to no list makes one
    EXPECT_EQ(M_ADD(&list, "two"), 2);
    EXPECT_EQ(M_ADD(&list, "three"), 3);
    char* first = list[1];
    M_ASIZE(&list, 1);  // elements 2 and 3 are freed (the sanitizer build sees any leak)
    EXPECT_EQ(M_COUNT(list), 1);
    EXPECT_EQ(list[1], first);  // moved, not copied
    EXPECT_STREQ(list[1], "one");
    M_ASIZE(&list, 3);
    EXPECT_EQ(elements(list), (std::vector<std::string>{"one", "<null>", "<null>"}));
    EXPECT_STREQ(list[0], "INI*3    ");
    M_ASIZE(&list, -4);  // taken as 0
    EXPECT_EQ(M_COUNT(list), 0);
    M_FREE(&list);
    M_FREE(&list);  // of a null variable: nothing
    EXPECT_EQ(list, nullptr);
}

TEST(Lists, AddCopiesTheText) {
    char** list = nullptr;
    char text[] = "abc";
    M_ADD(&list, text);
    text[0] = 'X';
    EXPECT_STREQ(list[1], "abc");
    M_ADD(&list, nullptr);  // an absent text adds the empty text
    EXPECT_STREQ(list[2], "");
    M_FREE(&list);
}

TEST(Lists, Strsplit) {
    struct Case {
        const char* t;
        char c;
        std::vector<std::string> parts;
    } cases[] = {
        {"user/pass", '/', {"user", "pass"}},
        {"user/", '/', {"user"}},
        {"/pass", '/', {"", "pass"}},
        {"a//b", '/', {"a", "", "b"}},
        {"A;B;", ';', {"A", "B"}},
        {"A;;B", ';', {"A", "", "B"}},
        {";A", ';', {"", "A"}},
        {"", ';', {}},
        {"whole text", ';', {"whole text"}},
        {";", ';', {""}},
        {"NAME,,C,40", ',', {"NAME", "", "C", "40"}},
        {"k1*k2*k3", '*', {"k1", "k2", "k3"}},
    };
    for (const Case& k : cases) {
        char** list = nullptr;
        M_ADD(&list, "left over");  // the old strings go
        int n = STRSPLIT(k.t, &list, k.c);
        EXPECT_EQ(n, static_cast<int>(k.parts.size())) << '"' << k.t << '"';
        EXPECT_EQ(M_COUNT(list), n);
        EXPECT_EQ(elements(list), k.parts) << '"' << k.t << '"';
        M_FREE(&list);
    }
}

TEST(Lists, IntAndLongArrays) {
    for (auto resize : {I_ASIZE, L_ASIZE}) {
        int32_t* a = nullptr;
        EXPECT_EQ(A_COUNT(a), -1);
        ASSERT_EQ(resize(&a, 3), a);
        EXPECT_EQ(A_COUNT(a), 3);
        EXPECT_EQ(a[1], 0);
        EXPECT_EQ(a[2], 0);
        EXPECT_EQ(a[3], 0);
        a[1] = 10;
        a[2] = -20;
        a[3] = 30;
        resize(&a, 5);  // growing keeps the old values and zeroes the new ones
        EXPECT_EQ(A_COUNT(a), 5);
        EXPECT_EQ((std::vector<int32_t>(a + 1, a + 6)), (std::vector<int32_t>{10, -20, 30, 0, 0}));
        resize(&a, 2);  // shrinking drops the tail
        EXPECT_EQ(A_COUNT(a), 2);
        EXPECT_EQ(a[1], 10);
        EXPECT_EQ(a[2], -20);
        resize(&a, 0);
        EXPECT_EQ(A_COUNT(a), 0);
        A_FREE(&a);
        EXPECT_EQ(a, nullptr);
        A_FREE(&a);
        EXPECT_EQ(a, nullptr);
    }
}

// Each allocation of a resize, refused in turn: one report with code 8, the variable null,
// the old collection released (the sanitizer build sees a leak or a write through a missing
// block), and the callers built on the resize stop.
TEST(Lists, AllocationFailures) {
    for (int n = 1; n <= 2; ++n) {  // the pointer array, then the header
        ReportLog log;
        char** list = nullptr;
        M_ADD(&list, "a");
        M_ADD(&list, "b");
        mem_fail_at(n);
        EXPECT_EQ(M_ASIZE(&list, 5), nullptr);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(M_COUNT(list), -1);
        ASSERT_EQ(log.reports().size(), 1u) << log.summary();
        EXPECT_EQ(log.reports()[0].code, 8);
        EXPECT_EQ(log.reports()[0].text, n == 1 ? "M_ASIZE-char**:" : "M_ASIZE-INI*:");
        EXPECT_TRUE(SysError_end_requested());
    }
    {
        ReportLog log;
        char** list = nullptr;
        M_ADD(&list, "a");
        mem_fail_at(3);  // array and header succeed, the copy of the text fails
        EXPECT_EQ(M_ADD(&list, "b"), 2);
        EXPECT_EQ(list[2], nullptr);
        EXPECT_EQ(log.reports().size(), 1u);
        M_FREE(&list);
    }
    {
        ReportLog log;
        char** list = nullptr;
        mem_fail_at(1);
        EXPECT_EQ(M_ADD(&list, "a"), -1);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(log.reports().size(), 1u);
    }
    // STRSPLIT, each of its allocations refused in turn: never more than one report, and a
    // list that is either gone or holds only the pieces split before the failure.
    for (int n = 1; n <= 14; ++n) {  // 2 for the empty list, then 4 per piece
        ReportLog log;
        char** list = nullptr;
        mem_fail_at(n);
        int count = STRSPLIT("ab;cd;ef", &list, ';');
        mem_fail_at(0);
        EXPECT_EQ(log.reports().size(), 1u) << "allocation " << n << "\n" << log.summary();
        EXPECT_EQ(count, M_COUNT(list));
        std::vector<std::string> want = {"ab", "cd", "ef"};
        std::vector<std::string> got = elements(list);
        ASSERT_LE(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i] != "<null>") {
                EXPECT_EQ(got[i], want[i]) << "allocation " << n;
            }
        }
        M_FREE(&list);
    }
    for (auto resize : {I_ASIZE, L_ASIZE}) {
        ReportLog log;
        int32_t* a = nullptr;
        resize(&a, 2);
        mem_fail_at(1);
        EXPECT_EQ(resize(&a, 4), nullptr);
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(A_COUNT(a), -1);
        ASSERT_EQ(log.reports().size(), 1u);
        EXPECT_EQ(log.reports()[0].code, 8);
    }
}
