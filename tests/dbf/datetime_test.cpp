// The clock texts and their parsing.

#include <cstdio>
#include <cstring>
#include <ctime>

#include "dbf_fixture.h"
#include "toolkit/platform.h"
#include "trevik.h"

namespace {

// Runs f until the clock does not tick during it; gives the moment it ran at.
template <class F>
struct tm steady(F f) {
    // A reading counts only when the second is the same before and after f. Otherwise the loop
    // runs f again, so f must be repeatable and must overwrite whatever it left the time before.
    for (;;) {
        time_t before = time(nullptr);
        f();
        if (time(nullptr) == before) {
            // The second held all through f, so breaking down before gives the same local time f
            // saw.
            struct tm t;
            os_local_time(before, &t);
            return t;
        }
    }
}

TEST(DateTime, DateFormsFollowTheClock) {
    // Form 0 is compact and 1 has slashes; 100 more gives the four-digit year. The cases -5 and 99
    // pin that other values act like 1.
    struct Case {
        short form;
        const char* layout;  // d, m, y (two digits), Y (four digits)
    } cases[] = {{0, "ymd"}, {1, "d/m/y"}, {-5, "d/m/y"}, {99, "d/m/y"}, {100, "Ymd"}, {101, "d/m/Y"}};
    for (const Case& c : cases) {
        char buf[32];
        int n = 0;
        struct tm t = steady([&] { n = Date_str(buf, c.form); });
        std::string want;
        char part[16];
        // Letters become numbers and anything else is copied. On 5 March 2024 tm_year is 124, so
        // "d/m/y" gives "05/03/24" and "Ymd" gives "20240305".
        for (const char* p = c.layout; *p; ++p) {
            if (*p == 'd') std::snprintf(part, sizeof part, "%02d", t.tm_mday);
            else if (*p == 'm') std::snprintf(part, sizeof part, "%02d", t.tm_mon + 1);
            else if (*p == 'y') std::snprintf(part, sizeof part, "%02d", t.tm_year % 100);
            else if (*p == 'Y') std::snprintf(part, sizeof part, "%04d", t.tm_year + 1900);
            else std::snprintf(part, sizeof part, "%c", *p);
            want += part;
        }
        EXPECT_EQ(std::string(buf), want) << "form " << c.form;
        // Date_str returns the length of the text, without its terminating zero.
        EXPECT_EQ(n, (int)want.size());
    }
}

TEST(DateTime, TimeForms) {
    struct Case {
        short dotted;
        int seconds;
        const char* format;
    } cases[] = {{1, 1, "%02d.%02d.%02d"}, {0, 1, "%02d%02d%02d"}, {1, 0, "%02d.%02d"}, {0, 0, "%02d%02d"}};
    for (const Case& c : cases) {
        char buf[32];
        // With the buffer full of x, the comparison holds only if Time_str ends its text with a
        // zero itself.
        std::memset(buf, 'x', sizeof buf);
        struct tm t = steady([&] { Time_str(buf, c.dotted, c.seconds); });
        char want[32];
        // The expected text is built from dotted and seconds; the case's format serves only as the
        // failure message.
        if (c.seconds) std::snprintf(want, sizeof want, "%02d%s%02d%s%02d", t.tm_hour, c.dotted ? "." : "", t.tm_min, c.dotted ? "." : "", t.tm_sec);
        else std::snprintf(want, sizeof want, "%02d%s%02d", t.tm_hour, c.dotted ? "." : "", t.tm_min);
        EXPECT_STREQ(buf, want) << c.format;
    }
}

TEST(DateTime, DateFixPadsShortTextsToSix) {
    struct Case {
        const char* in;
        const char* out;
        int result;
    } cases[] = {{"315", "000315", 6}, {"", "000000", 6}, {"80315", "080315", 6}, {"080315", "080315", 6},
                 {"20240229", "20240229", 8}};
    for (const Case& c : cases) {
        char buf[16];
        // Date_fix pads in place, so it gets a writable copy with room to grow: "315" takes three
        // more characters.
        std::snprintf(buf, sizeof buf, "%s", c.in);
        EXPECT_EQ(Date_fix(buf), c.result) << c.in;
        EXPECT_STREQ(buf, c.out);
    }
}

TEST(DateTime, DateParseReadsSixAndEightDigitTexts) {
    struct Case {
        const char* text;
        int day, month, year;
        const char* why;
    } cases[] = {
        {"080315", 15, 3, 2008, "two-digit year 08 is 2008"},
        {"900101", 1, 1, 2090, "90 or less gets 2000"},
        {"911231", 31, 12, 1991, "above 90 gets 1900"},
        {"315", 15, 3, 2000, "fixed to 000315 first"},
        {"20240229", 29, 2, 2024, "eight digits: four-digit year"},
        {"26121425", 25, 14, 2612, "the stamp's YYHHMMSS: minute and second land in month and day"},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a result that Date_parse leaves unwritten fails the test.
        int d = -1, m = -1, y = -1;
        // The digits are split by position: "315" becomes 00, 03, 15. The month is not checked for
        // range, as 14 comes through unchanged.
        Date_parse(c.text, &d, &m, &y);
        EXPECT_EQ(d, c.day) << c.why;
        EXPECT_EQ(m, c.month) << c.why;
        EXPECT_EQ(y, c.year) << c.why;
    }
}

}  // namespace
