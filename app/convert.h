// Field value conversion: how each value of a row becomes the text of its field.
//
// A numeric column's value is laid out to the field's width and decimals (NUMLAYOUT); every
// other value is converted from Windows-1251 to CP866 in place (WINTODOS). A number is never
// stored as another number: a value that is not a plain decimal number, or whose layout is
// longer than its field, fills the field with '*', the mark dBASE gives a number that does
// not fit (number_field). What a conversion had to change is returned to the caller, which
// counts it for the run's report.
#pragma once

#include <cstddef>
#include <string>

#include "toolkit/codepage.h"

char* NUMLAYOUT(char** value, int width, int decimals);
char* WINTODOS(char* text);
// WINTODOS, adding to *stand_ins the number of characters CP866 lacks (written as stand-ins).
inline char* WINTODOS(char* text, size_t* stand_ins) {
    *stand_ins += cp866_from_cp1251_in_place(text);
    return text;
}

// What laying out a numeric value changed.
enum LayoutNote : unsigned {
    kZeroAsBlanks = 1,  // a zero, not a null, stored as blanks (which also mean null)
    kFractionCut = 2,   // digits other than 0 after the field's decimals dropped (never rounded)
    kUnfit = 4,         // longer than its field: stored as '*'
    kNotNumber = 8,     // not a plain decimal number (a blob, a text of other signs): stored as '*'
};

// The text NUMLAYOUT makes of value, written into out (which keeps its room between calls:
// the row loop lays out every numeric value of every row without an allocation). Returns
// the notes kZeroAsBlanks and kFractionCut that apply.
unsigned layout_number(const char* value, int width, int decimals, std::string& out);
// The text a numeric field of the given length receives for value, in out: blanks for an
// empty value (a null) and for a number that is all zeros, else its layout, or length '*'
// when the value is not a plain decimal number (an optional '-', then digits, at least
// one, with at most one point among them, no blanks, no exponent: "." is none) or its
// layout does not fit. Returns the notes that apply; a value stored as '*' has only
// kNotNumber or kUnfit, each change of a value being counted once.
unsigned number_field(const char* value, int width, int decimals, int length, std::string& out);
// The same for the n bytes at value, written at out (room for length bytes, whatever the
// value), with the bytes written in *made: the form that lays a value straight into its field.
unsigned number_field(const char* value, size_t n, int width, int decimals, int length, char* out, size_t* made);

// Fills a numeric field of the given length with '*' at out, for a value that is no number
// whatever its text (a blob): returns notes, with the bytes written in *made.
unsigned not_a_number(int length, char* out, size_t* made, unsigned notes = kNotNumber);

// 1 when the value was longer than length and is now length '*' characters, else 0.
int fit_number(char** value, int length);
int fit_number(std::string& value, int length);
