// Scope owners for the toolkit's dynamic strings and string lists.
//
// The export run does not catch database errors: an error unwinds it at the point where it
// occurs. The run's texts and lists are held by these owners so that unwinding frees them
// exactly as the run's own frees would, and nothing leaks from a failed run.
#pragma once

#include "toolkit/toolkit.h"

// A dynamic string (toolkit.h) freed when the owner goes; s is the toolkit's pointer
// variable, handed to the toolkit's operations as &s.
struct OwnedText {
    char* s = nullptr;
    OwnedText() = default;
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    ~OwnedText() { STRFREE(&s); }
};

// A string list freed, strings and all, when the owner goes; list is handed to the
// toolkit's list operations as &list.
struct OwnedList {
    char** list = nullptr;
    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    ~OwnedList() { M_FREE(&list); }
    // The number of elements; 0 for no list.
    int count() const { return M_COUNT(list); }
    // Element i (1-based, at most count()), an absent string read as "".
    const char* at(int i) const { return list[i] ? list[i] : ""; }
};
