// Work areas: switching the current table and finding its state again.

#include <functional>

#include "dbf_fixture.h"
#include "trevik.h"

namespace {

using WorkArea = DbfTest;

TEST_F(WorkArea, SelectRestoresEachTablesState) {
    make_table("A", "X,,C,2", {{"a1"}, {"a2"}});
    make_table("B", "X,,C,2", {});
    make_table("C", "X,,C,2", {{"c1"}, {"c2"}, {"c3"}});
    T_obl* a = nullptr;
    for (const char* name : {"A", "B", "C"}) {
        ASSERT_NE(Dbfuse(name, nullptr, nullptr, 0), nullptr);
        if (a == nullptr) a = Cur_obl;
    }
    // C is current: run it off its end.
    Ntxskip(1);
    Ntxskip(1);
    Ntxskip(1);
    ASSERT_TRUE(Eof());
    int32_t c_end = Dbf_end;

    EXPECT_EQ(Dbf_select("a"), a);
    EXPECT_EQ(Cur_obl, a);
    EXPECT_STREQ(Alias(), "A");
    EXPECT_FALSE(Eof());
    EXPECT_EQ(Recno(), 1);

    ASSERT_NE(Dbf_select("b  "), nullptr);  // trailing blanks do not count
    EXPECT_TRUE(Eof() && Bof());          // B is empty

    ASSERT_NE(Dbf_select("C"), nullptr);
    EXPECT_TRUE(Eof());
    EXPECT_FALSE(Bof());
    EXPECT_EQ(Dbf_end, c_end);
    EXPECT_EQ(Recno(), 3);
    EXPECT_STREQ(Getfld("X", 0), "c3");
}

TEST_F(WorkArea, UnknownAndEmptyAliases) {
    EXPECT_EQ(Dbf_select("A"), nullptr);  // nothing open
    EXPECT_EQ(Dbf_select(""), nullptr);
    EXPECT_STREQ(Alias(), "");
    make_table("A", "X", {{"1"}});
    make_table("B", "X", {{"1"}});
    Dbfuse("A", nullptr, nullptr, 0);
    Dbfuse("B", nullptr, nullptr, 0);
    T_obl* b = Cur_obl;
    EXPECT_EQ(Dbf_select("NOPE"), nullptr);
    EXPECT_EQ(Cur_obl, b);
    EXPECT_STREQ(Alias(), "B");
    EXPECT_EQ(Dbf_select(""), b);
    EXPECT_EQ(Dbf_select(nullptr), b);
}

TEST_F(WorkArea, CyrillicAliasesMatchInEitherCase) {
    // "таб" in CP866 (small letters) is opened; "ТАБ" (capitals) selects it.
    const char small[] = "\xE2\xA0\xA1";
    const char capital[] = "\x92\x80\x81";
    make_table(small, "X", {});
    make_table("other", "X", {});
    Dbfuse(small, nullptr, nullptr, 0);
    T_obl* t = Cur_obl;
    Dbfuse("other", nullptr, nullptr, 0);
    EXPECT_EQ(Dbf_select(capital), t);
}

TEST_F(WorkArea, SameTableTwiceSelectsTheFirst) {
    make_table("T", "X", {{"1"}, {"2"}});
    Dbfuse("T", nullptr, nullptr, 0);
    T_obl* first = Cur_obl;
    Dbfuse("T.dbf", nullptr, nullptr, 0);
    EXPECT_NE(Cur_obl, first);
    Ntxskip(1);  // the second area moves; the first does not
    EXPECT_EQ(Dbf_select("T"), first);
    EXPECT_EQ(Recno(), 1);
}

// workarea_check names the invariant a broken state breaks, and finds none in a sound one:
// each case breaks one thing in two open areas and puts it back.
TEST_F(WorkArea, TheCheckNamesEachBrokenInvariant) {
    make_table("A", "X,,C,2", {{"a1"}, {"a2"}});
    make_table("B", "X,,C,2", {{"b1"}});
    ASSERT_NE(Dbfuse("A", nullptr, nullptr, 0), nullptr);
    T_obl* a = Cur_obl;
    ASSERT_NE(Dbfuse("B", nullptr, nullptr, 0), nullptr);
    ASSERT_EQ(workarea_check(), 0);
    Ntobl foreign = {};
    struct Case {
        const char* what;
        int broken;
        std::function<void()> do_it, undo;
    } cases[] = {
        {"the current table is another area's", 2, [&] { Cur_db = a->db; }, [&] { Cur_db = Cur_obl->db; }},
        {"the handle is another area's", 2, [&] { Dbf_fd = a->fd; }, [&] { Dbf_fd = Cur_obl->fd; }},
        {"a node without a handle", 3, [&] { a->fd = 0; }, [&, fd = a->fd] { a->fd = fd; }},
        {"a current index of no list", 4, [&] { a->ntx_cur = &foreign; }, [&] { a->ntx_cur = nullptr; }},
        {"a saved flag neither 0 nor 1", 5, [&] { a->eof = 2; }, [&] { a->eof = 0; }},
        {"the record pointer off a record slot", 6, [&] { ++Cur_db->rec; }, [&] { --Cur_db->rec; }},
        {"a record past the end", 6, [&] { Cur_db->recno = Reccount() + 1; }, [&, r = Cur_db->recno] { Cur_db->recno = r; }},
        {"no area current, tables open", 1, [&] { Cur_obl = nullptr; }, [&, c = Cur_obl] { Cur_obl = c; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.do_it();
        EXPECT_EQ(workarea_check(), c.broken);
        c.undo();
        ASSERT_EQ(workarea_check(), 0);
    }
    Dbf_close(nullptr);
    Dbf_close(nullptr);
    EXPECT_EQ(workarea_check(), 0);
}

}  // namespace
