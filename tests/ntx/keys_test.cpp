// Index keys of the current record and the key scope test.

#include <string>

#include "ntx/page.h"
#include "index_fixture.h"
#include "trevik.h"

namespace {

using Keys = IndexTest;

TEST_F(Keys, KeyOfTheCurrentRecordFollowsTheExpression) {
    make_table("T", "NAME,,C,10;CITY,,C,20;NUM,,N,6,1;", {{"Ivan", "Moscow", "  -2.5"}});
    struct Case {
        const char* expr;
        std::string key;
        const char* why;
    } cases[] = {
        {"NAME+@3CITY", "Ivan      Mos", "name padded to 10, then 3 of the city"},
        {"NUM", "00-2.5", "numeric: blanks in front become zeros"},
        {"#X+NAME", "Ivan      ", "the system's hook adds nothing"},
        {"name", "Ivan      ", "field names ignore case"},
        {"@2NUM+NAME", "00Ivan      ", "an '@' part of a numeric field takes the converted text, as the build does"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Dbfuse("T", "K", c.expr, 0), nullptr) << c.expr;
        EXPECT_EQ(hdr_key_size(Cur_obl->ntx_cur->hdr), static_cast<int>(c.key.size())) << c.why;
        char* key = Ntxkey();
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(std::string(key), c.key) << c.why;
        EXPECT_EQ(verify_fault("K.ntx"), "") << c.why;  // built keys are the same bytes
        Dbf_close(nullptr);
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(Keys, ScopeAcceptsKeysBetweenItsBounds) {
    make_table("T", "NAME,,C,4;", {{"AB"}});
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    struct Case {
        const char* lo;
        const char* hi;
        const char* key;
        int in;
    } cases[] = {
        {nullptr, nullptr, "ZZZZ", 1},  // no scope: everything
        {"AB", nullptr, "ABCD", 1},     // only lo: keys that start with it
        {"AB", nullptr, "ABD ", 1},
        {"AB", nullptr, "AC  ", 0},
        {"AB", nullptr, "AA  ", 0},
        {"B", "D", "B   ", 1},          // both: prefixes between them, bounds included
        {"B", "D", "DZZZ", 1},
        {"B", "D", "AZZZ", 0},
        {"B", "D", "E   ", 0},
        {"ABCDE", nullptr, "ABCD", 0},  // a bound longer than the key: the key is below it
        {"\x80", "\xFF", "\xA0   ", 1}, // unsigned bytes
    };
    for (const Case& c : cases) {
        Dbf_set_scope(c.lo, c.hi);
        EXPECT_EQ(Ntxscope(reinterpret_cast<const unsigned char*>(c.key)), c.in)
            << (c.lo ? c.lo : "-") << ".." << (c.hi ? c.hi : "-") << " " << c.key;
    }
    Dbf_set_scope(nullptr, nullptr);
}

}  // namespace
