// The table's name as Linux's file systems take it: in its own case. (Windows' file systems
// hold names that differ in case alone as one name, so there the case cannot be seen.)

#include "dbf_fixture.h"
#include "trevik.h"

namespace {

TEST_F(DbfTest, ATableIsNamedInTheCaseItIsGiven) {
    make_table("T", "A,,C,5;", {});
    EXPECT_EQ(Dbfuse("t.x.y", nullptr, nullptr, 0), nullptr);  // t.dbf: no such file
    ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
    log_.clear();
    EXPECT_NE(Dbfuse("T.x.y", nullptr, nullptr, 0), nullptr);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

}  // namespace
