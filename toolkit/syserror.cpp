// The fatal error report.
//
// A report beeps, shows its text in a box captioned "System" (code 8 shows "Out of memory"
// instead, whatever the text), asks the application to end and returns to its caller,
// which goes on as its routine says. How the box looks and how the request to end reaches
// the main loop is the front end's: it installs a display and an end request here. Until
// one does, reports go to standard error as "System: <text>" in UTF-8, which is what the
// console programs want (a Windows console is given the text in UTF-16). A report about a failed call of the file system carries the
// system's reason, which each display shows after the system's own text.

#include <cstdio>
#include <cstring>
#include <string>

#include "toolkit/codepage.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

static void console_display(const char* text, int code) {
    std::string shown = utf8_from_cp1251(SysError_shown_text(text, code));
    if (const char* reason = SysError_reason()) shown = shown + " (" + reason + ")";
    // Past the C library's buffer, after what it holds: a Windows console takes the text as
    // UTF-16, whatever its code page.
    std::string line = "System: " + shown + "\n";
    if (os_is_terminal(2)) line = "\a" + line;  // the error beep of a terminal
    std::fflush(stderr);
    (void)os_write_text(2, line.data(), line.size());
}

static SysError_display display = console_display;
static SysError_end_request end_request = nullptr;
static int end_requested = 0;
static int shown_reason = 0;  // errno of the report being shown, 0 for none

const char* SysError_shown_text(const char* text, int code) {
    if (code == 8) return "Out of memory";
    return text ? text : "";
}

SysError_display SysError_set_display(SysError_display d) {
    SysError_display old = display;
    display = d ? d : console_display;
    return old;
}

SysError_end_request SysError_set_end_request(SysError_end_request e) {
    SysError_end_request old = end_request;
    end_request = e;
    return old;
}

int SysError_end_requested(void) { return end_requested; }

void SysError_clear_end_request(void) { end_requested = 0; }

const char* SysError_reason(void) { return shown_reason != 0 ? std::strerror(shown_reason) : nullptr; }

void SysError_with_reason(const char* text, int code, int err) {
    shown_reason = err;
    SysError(text, code);
    shown_reason = 0;
}

void SysError_named(const char* text, const char* name, int code) {
    SysError_named_with_reason(text, name, code, 0);
}

void SysError_named_with_reason(const char* text, const char* name, int code, int err) {
    char* shown = nullptr;
    STRSET(&shown, text, name != nullptr ? name : "", nullptr);
    SysError_with_reason(shown != nullptr ? shown : text, code, err);
    STRFREE(&shown);
}

void SysError(const char* text, int code) {
    display(text ? text : "", code);
    // Only a request: the caller regains control at once and the front end ends the
    // application when control is back in its main loop.
    end_requested = 1;
    if (end_request) end_request();
}
