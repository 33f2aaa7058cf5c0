// The fatal error report: what the box shows, and the request to end.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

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

// With no display installed a report goes to standard error, in UTF-8 whatever the system:
// here a file, so the bytes are given as they are (a console would take UTF-16).
TEST(SysError, WithoutADisplayGoesToStandardErrorInUtf8WithItsReason) {
    SysError_display old = SysError_set_display(nullptr);
    testing::internal::CaptureStderr();
    SysError("Dbf_creat - Неверный тип поля!", 4);
    SysError_with_reason("Ошибка записи", 3, ENOENT);
    SysError("", 8);
    std::string err = testing::internal::GetCapturedStderr();
    SysError_set_display(old);
    SysError_clear_end_request();
    std::string expected = reinterpret_cast<const char*>(u8"System: Dbf_creat - Неверный тип поля!\n");
    expected += reinterpret_cast<const char*>(u8"System: Ошибка записи (");
    expected += std::strerror(ENOENT);
    expected += ")\nSystem: Out of memory\n";
    EXPECT_EQ(err, expected);
}

// A named report is the text with the name after it, with the system's reason where one is
// given; a null name adds nothing.
TEST(SysError, ANamedReportJoinsItsNameAndKeepsItsReason) {
    SysError_display old = SysError_set_display(nullptr);
    testing::internal::CaptureStderr();
    SysError_named("Нет индекса ", "KL", 2);
    SysError_named("Нет индекса ", nullptr, 2);
    SysError_named_with_reason("Ошибка создания файла ", "out/kl.dbf", 2, EACCES);
    std::string err = testing::internal::GetCapturedStderr();
    SysError_set_display(old);
    SysError_clear_end_request();
    std::string expected = reinterpret_cast<const char*>(u8"System: Нет индекса KL\nSystem: Нет индекса \n");
    expected += reinterpret_cast<const char*>(u8"System: Ошибка создания файла out/kl.dbf (");
    expected += std::strerror(EACCES);
    expected += ")\n";
    EXPECT_EQ(err, expected);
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
