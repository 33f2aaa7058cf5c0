// Scope owners for the toolkit's dynamic strings and string lists.
//
// The export run does not catch database errors: an error unwinds it at the point where it
// occurs. The run's texts and lists are held by these owners so that unwinding frees them
// exactly as the run's own frees would, and nothing leaks from a failed run.
#pragma once

#include "toolkit/toolkit.h"

struct OwnedText {
    char* s = nullptr;
    OwnedText() = default;
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    ~OwnedText() { STRFREE(&s); }
};

struct OwnedList {
    char** list = nullptr;
    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    ~OwnedList() { M_FREE(&list); }
    int count() const { return M_COUNT(list); }
    const char* at(int i) const { return list[i] ? list[i] : ""; }
};
