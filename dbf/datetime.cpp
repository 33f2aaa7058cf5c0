// Date and time texts of the local clock, and the parsing the header stamp is built with.
//
// The engine needs them only for the update stamp in the table header; they keep the text
// forms the stamp computation relies on: Date_str form 0 gives six digits (two-digit year,
// month, day) and Time_str without dots gives six digits (hour, minute, second), so the
// stamp can be read back out of one eight-digit text.

#include <cstdio>
#include <cstring>
#include <ctime>

#include "dbf/dbf.h"
#include "toolkit/platform.h"

// The local broken-down time of this moment.
static struct tm local_now(void) {
    time_t now = time(nullptr);
    struct tm t;
    (void)os_local_time(now, &t);  // zeroed when the time has no local form
    return t;
}

int Date_str(char* buf, short form) {
    struct tm t = local_now();
    int yy = t.tm_year >= 100 ? t.tm_year - 100 : t.tm_year;  // two-digit year
    int year = t.tm_year + 1900;
    int month = t.tm_mon + 1;
    // The buffer is the caller's; 11 characters and a NUL cover every form.
    if (form == 0) return std::snprintf(buf, 12, "%02d%02d%02d", yy % 100, month, t.tm_mday);
    if (form < 100) return std::snprintf(buf, 12, "%02d/%02d/%02d", t.tm_mday, month, yy % 100);
    if (form == 100) return std::snprintf(buf, 12, "%04d%02d%02d", year % 10000, month, t.tm_mday);
    return std::snprintf(buf, 12, "%02d/%02d/%04d", t.tm_mday, month, year % 10000);
}

int Date_fix(char* text) {
    int n = (int)std::strlen(text);
    if (n >= 6) return n;
    std::memmove(text + (6 - n), text, (size_t)n + 1);
    std::memset(text, '0', (size_t)(6 - n));
    return 6;
}

void Date_parse(const char* text, int* day, int* month, int* year) {
    // Date_fix works in place and needs room for 7 bytes; the texts parsed here are short,
    // so a local copy serves (a longer text is cut, which keeps its leading digits).
    char work[32];
    std::snprintf(work, sizeof work, "%s", text ? text : "");
    int d = 0, m = 0, y = 0;
    if (Date_fix(work) == 6) {
        std::sscanf(work, "%2d%2d%2d", &y, &m, &d);
        y += y <= 90 ? 2000 : 1900;
    } else {
        std::sscanf(work, "%4d%2d%2d", &y, &m, &d);
    }
    *day = d;
    *month = m;
    *year = y;
}

void Time_str(char* buf, short dotted, int seconds) {
    struct tm t = local_now();
    if (seconds) {
        std::snprintf(buf, 9, dotted ? "%02d.%02d.%02d" : "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    } else {
        std::snprintf(buf, 6, dotted ? "%02d.%02d" : "%02d%02d", t.tm_hour, t.tm_min);
    }
}
