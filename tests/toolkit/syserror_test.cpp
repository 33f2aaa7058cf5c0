// The fatal error report: what the box shows, and the request to end.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "toolkit/toolkit.h"

TEST(SysError, ShowsTextOrOutOfMemoryAndAsksToEnd) {
    ReportLog log;
    EXPECT_FALSE(SysError_end_requested());
    SysError("Dbf_creat - Неверный тип поля!", 4);
    SysError("Dbfuse-DB*:", 8);
    ASSERT_EQ(log.reports().size(), 2u);
    EXPECT_EQ(log.reports()[0].text, "Dbf_creat - Неверный тип поля!");
    EXPECT_EQ(log.reports()[0].code, 4);
    EXPECT_STREQ(SysError_shown_text("Dbf_creat - Неверный тип поля!", 4), "Dbf_creat - Неверный тип поля!");
    EXPECT_STREQ(SysError_shown_text("Dbfuse-DB*:", 8), "Out of memory");
    EXPECT_TRUE(SysError_end_requested());
}

static int end_calls = 0;
static void count_end() { ++end_calls; }

TEST(SysError, CallsInstalledEndRequestAndReturns) {
    ReportLog log;
    SysError_end_request old = SysError_set_end_request(count_end);
    end_calls = 0;
    SysError("x", 1);
    int after = 1;  // the caller's next statement runs
    EXPECT_EQ(after, 1);
    EXPECT_EQ(end_calls, 1);
    SysError_set_end_request(old);
}
