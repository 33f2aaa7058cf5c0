// Record visibility: the deleted mark, the show-deleted switch and filter conditions.

#include "dbf_fixture.h"
#include "trevik.h"

namespace {

// Each test gets a fresh T as the current table. Its values are picked so that text and number
// comparisons disagree: "007" and "7" are equal only as numbers, and "    9.50" is below 10 only
// as a number. Record 5 carries the deleted mark, so it stays hidden unless a test asks for
// deleted records.
class Filter : public DbfTest {
protected:
    void SetUp() override {
        DbfTest::SetUp();
        make_table("T", "NAME,,C,10;CITY,,C,6;SUM,,N,8,2;DT,,D;CODE,,C,4",
                   {
                       {"SMITH", "KIEV", "    9.50", "20240105", "007"},   // 1
                       {"smith", "LVOV", "   10.00", "20231231", "7"},     // 2
                       {"Jones", "KIEV", "  100.00", "20240301", "A!B"},   // 3
                       {"Mitchell", "ODESSA", "  250.5", "20220615", ""},  // 4
                       {"Brown", "LVOV", "   -3.00", "20240105", "x"},     // 5 (deleted)
                   },
                   {5});
        // The filter calls act on the current table, so the open must succeed; a fatal failure
        // here keeps the test body from running.
        ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    }

    // Sets the entries as the current table's filter and walks it. With no entries the list stays
    // null, which clears the filter. The filter remains set after the return, so a later walk
    // still sees it.
    std::vector<int> visible_with(std::vector<const char*> entries) {
        char** list = nullptr;
        for (const char* e : entries) M_ADD(&list, e);
        Dbf_set_filter(list);
        // The list can go before the walk because the table filters by its own copy.
        M_FREE(&list);
        return walk();
    }
};

using V = std::vector<int>;

// Entries are alternatives, and the parts joined by & within one entry must all hold. For
// "CITY=KIEV&SUM>=100" the city leaves records 1 and 3, then 9.50 fails and 100.00 passes, giving
// {3}.
TEST_F(Filter, ConditionTable) {
    struct Case {
        std::vector<const char*> entries;
        V visible;
        const char* why;
    } cases[] = {
        {{}, {1, 2, 3, 4}, "no filter: only the deleted record is hidden"},
        {{"NAME=SMITH"}, {1, 2}, "character = ignores case and trailing blanks"},
        {{"NAME = SMITH"}, {}, "blanks after the operator belong to the operand"},
        {{"NAME  =SMITH"}, {1, 2}, "blanks before the operator stay in the name, ignored"},
        {{"  NAME=SMITH  "}, {1, 2}, "the part is trimmed"},
        {{"NAME!=SMITH"}, {3, 4}, "not equal"},
        {{"CITY=KIEV&SUM>100"}, {}, "both parts must hold: 100.00 is not above 100"},
        {{"CITY=KIEV&SUM>=100"}, {3}, "both parts hold"},
        {{"CITY=KIEV", "CITY=LVOV"}, {1, 2, 3}, "entries are alternatives"},
        {{"RECNO>2"}, {3, 4}, "record numbers compare as numbers"},
        {{"RECNO=3"}, {3}, "one record"},
        {{"RECNO<=2"}, {1, 2}, "at or below"},
        {{"NAME{MIT"}, {1, 2, 4}, "contains, in any case"},
        {{"SUM>=10"}, {2, 3, 4}, "9.50 fails, 10.00 passes"},
        {{"SUM<10"}, {1}, "numeric order on a numeric field"},
        {{"SUM=10"}, {2}, "numeric = on a numeric field: 10.00 equals 10"},
        {{"CODE=7"}, {2}, "character = compares text: 007 is not 7"},
        {{"CODE>6"}, {1, 2}, "ordering compares numbers whatever the type"},
        {{"DT>=20240101"}, {1, 3}, "eight-digit dates order as numbers"},
        {{"CODE=A!B"}, {3}, "the first operator met counts; the rest is operand"},
        {{"CODE!=A!B"}, {1, 2, 4}, "!= is read before ="},
        {{"CO!DE=1"}, {}, "a ! not followed by = stays in the name (no such field)"},
        {{"CODE="}, {4}, "an empty operand equals a blank field"},
        {{"*anything", "NAME=NOBODY"}, {1, 2, 3, 4}, "a first entry with * calls the hook, which passes all"},
        {{"NAME=NOBODY", "*x"}, {}, "only a first entry calls the hook"},
        {{"NOSUCH=1"}, {}, "an unknown name fails"},
        {{"NOSUCH=1", "RECNO=1"}, {1}, "a failing entry does not stop the next"},
        {{"NAME"}, {}, "a part without operator fails"},
        {{"RECNO=1&NAME"}, {}, "also after a part that held"},
        {{"RECNO{1"}, {}, "RECNO with { fails"},
        {{"NAMEXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX=1"}, {}, "a name over 32 characters matches nothing"},
        {{"RECNO=1&&RECNO=1"}, {}, "an empty part has no operator"},
        {{"SUM=>10"}, {}, "=> is no operator: not = with the operand >10"},
        {{"SUM>1,5"}, {}, "not a number: not SUM>1"},
        {{"SUM> 10"}, {3, 4}, "blanks before a number operand are read over"},
        {{"DT=2024-01-05"}, {}, "a date's = compares text, so any operand is read"},
    };
    for (const Case& c : cases) {
        log_.clear();
        EXPECT_EQ(visible_with(c.entries), c.visible) << c.why;
        // A condition that cannot be evaluated just fails for the record; it must not write a
        // report, not even for an unknown name.
        EXPECT_TRUE(log_.empty()) << c.why << "\n" << log_.summary();
    }
}

// Dbf_filter_fault checks an entry's wording against the current table's fields. Parts count from
// 1; with no fault, the number is that of the last part, so five good parts give 5. An empty
// operand is fine for the character field in "CODE=" but not for the numeric one in "SUM=", and
// ordering wants a number even on a character field, as in "NAME>M". In "NAME{<" the { is met
// first, so < is the operand.
TEST_F(Filter, FaultNamesTheFirstPartThatWouldNotBeEvaluated) {
    struct Case {
        const char* entry;
        int fault;
        int part;
    } cases[] = {
        {"NAME=SMITH&SUM>=10&RECNO<3&CODE{7&DT>20240101", 0, 5},
        {"name  =x&CODE=", 0, 2},
        {"NOSUCH=1", FILTER_UNKNOWN_NAME, 1},
        {"NAME=x&SUM<>1", FILTER_UNKNOWN_OPERATOR, 2},
        {"SUM==1", FILTER_UNKNOWN_OPERATOR, 1},
        {"NAME{<", 0, 1},
        {"SUM=abc", FILTER_NOT_A_NUMBER, 1},
        {"SUM=7,5", FILTER_NOT_A_NUMBER, 1},
        {"SUM=", FILTER_NOT_A_NUMBER, 1},
        {"SUM=-.5", 0, 1},
        {"SUM=1.2.3", FILTER_NOT_A_NUMBER, 1},
        {"RECNO>x", FILTER_NOT_A_NUMBER, 1},
        {"NAME>M", FILTER_NOT_A_NUMBER, 1},
        {"RECNO{1", FILTER_RECNO_CONTAINS, 1},
        {"SUM>1&NAME", FILTER_NO_OPERATOR, 2},
        {"", FILTER_NO_OPERATOR, 1},
    };
    for (const Case& c : cases) {
        // Parts start at 1, so -1 shows up a call that never set the number.
        int part = -1;
        EXPECT_EQ(Dbf_filter_fault(c.entry, &part), c.fault) << c.entry;
        EXPECT_EQ(part, c.part) << c.entry;
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(Filter, ShowDeletedMakesDeletedRecordsCount) {
    Dbf_show_deleted(1);
    EXPECT_EQ(visible_with({}), (V{1, 2, 3, 4, 5}));
    // The switch only lifts the deleted mark; the filter still applies, so of all five records
    // just the two in LVOV remain.
    EXPECT_EQ(visible_with({"CITY=LVOV"}), (V{2, 5}));
    Dbf_show_deleted(0);
    // The same filter as before now loses record 5, so the difference comes from the switch alone.
    EXPECT_EQ(visible_with({"CITY=LVOV"}), (V{2}));
}

TEST_F(Filter, TheFilterIsTheCallersCopyAndCanBeCleared) {
    char** list = nullptr;
    M_ADD(&list, "RECNO=2");
    Dbf_set_filter(list);
    STRCPY(&list[1], "RECNO=3");  // the table keeps its own copy
    EXPECT_EQ(walk(), (V{2}));
    M_FREE(&list);
    Dbf_set_filter(Cur_db->filter);  // its own list again: kept, not freed under itself
    // The caller's list is already freed here, so this walk relies on the table's copy alone.
    EXPECT_EQ(walk(), (V{2}));
    Dbf_set_filter(nullptr);
    EXPECT_EQ(Cur_db->filter, nullptr);
    // Clearing the filter does not bring back record 5, which the deleted mark still hides.
    EXPECT_EQ(walk(), (V{1, 2, 3, 4}));
    // Each table has its own filter.
    make_table("U", "A", {{"1"}, {"2"}});
    // This makes U the current table, so the next filter goes to U and not to T.
    Dbfuse("U", nullptr, nullptr, 0);
    EXPECT_EQ(visible_with({"RECNO=2"}), (V{2}));
    Dbf_select("T");
    // T's filter was cleared above; if the two tables shared one, U's RECNO=2 would leave only
    // record 2 here.
    EXPECT_EQ(walk(), (V{1, 2, 3, 4}));
}

}  // namespace
