// A field of another program's table turned into the value a database column receives:
// the rules of the way back from a .dbf file, one routine per field type.
//
// Every value arrives as the file holds it or not at all: blanks are a null (the export
// writes a null as blanks), and a value that cannot be read for certain — a number written
// as '*', a text that is no number, an impossible date, a logical that is none of T F Y N,
// a byte the code page has no character for, a number with more digits than its column —
// is a null as well, with a fault the caller counts. Nothing is ever rounded or guessed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/code_page.h"

enum class ValueFault {
    none,
    stars,         // a number written as '*' (it did not fit the field)
    not_a_number,  // neither blanks nor a decimal number
    too_many_digits,  // more digits before or after the point than the column holds
    bad_date,      // not a date of the calendar as YYYYMMDD
    bad_logical,   // none of T t Y y F f N n ? and blank
    unmapped,      // a byte the code page has no character for
};

// What one field's bytes became.
struct ImportValue {
    bool null = true;
    ValueFault fault = ValueFault::none;
    std::string text;     // a text, a plain decimal number or YYYY-MM-DD
    int64_t integer = 0;  // a whole number that fits 64 bits (is_integer)
    bool is_integer = false;
    bool logical = false;
};

// A character field (or a memo's text): decoded from the code page into UTF-8; trailing
// blanks and NULs dropped unless keep_blanks (NULs always), and nothing left is a null.
void text_value(std::string_view bytes, const CodePage& page, bool keep_blanks, ImportValue* out);
// A number of a field with `scale` decimals into a column of `precision` digits: blanks are
// a null; the number is written plainly ("-0.5", "12", "3.25"), an integer also as 64 bits.
void number_value(std::string_view bytes, int precision, int scale, ImportValue* out);
// A date YYYYMMDD as YYYY-MM-DD; blanks and eight zeros are a null.
void date_value(std::string_view bytes, ImportValue* out);
// A logical: T t Y y true, F f N n false, blank and ? a null.
void logical_value(std::string_view bytes, ImportValue* out);
