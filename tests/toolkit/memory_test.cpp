// The allocation switch that the failure tests of every other part rely on.

#include <gtest/gtest.h>

#include "toolkit/toolkit.h"

TEST(Memory, FailsExactlyTheChosenAllocation) {
    long before = mem_failures();
    mem_fail_at(3);
    void* a = mem_alloc(8);
    void* b = mem_calloc(8);
    void* c = mem_alloc(8);  // the third one
    void* d = mem_alloc(8);  // the switch is spent
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(mem_failures(), before + 1);
    mem_free(a);
    mem_free(b);
    mem_free(d);
}

TEST(Memory, FailedReallocLeavesBlock) {
    char* p = static_cast<char*>(mem_alloc(4));
    ASSERT_NE(p, nullptr);
    p[0] = 'x';
    mem_fail_at(1);
    EXPECT_EQ(mem_realloc(p, 64), nullptr);
    EXPECT_EQ(p[0], 'x');
    mem_free(p);
}
