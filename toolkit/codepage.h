// Conversions between the system's 8-bit code pages and UTF-8, used where text meets a
// person (terminal, window) or a source that speaks Unicode (SQLite, ODBC wide calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One decoder and one encoder for every edge. From UTF-8, a character the code page lacks,
// a malformed sequence and an overlong form each become one '?'; every other character
// becomes exactly one byte. Into UTF-8, a byte the code page leaves undefined becomes
// U+FFFD.
std::string utf8_from_cp1251(std::string_view bytes);
std::string cp1251_from_utf8(std::string_view text);
std::string utf8_from_cp866(std::string_view bytes);
std::string cp866_from_utf8(std::string_view text);
// Appends the n bytes of UTF-8 at s (NULs included) to out in Windows-1251, as
// cp1251_from_utf8 converts them: the form for a value that arrives with its length.
void append_cp1251_from_utf8(std::string& out, const unsigned char* s, size_t n);

// Converts a Windows-1251 text to CP866 in place, one byte for one byte, up to its NUL: a
// character CP866 has becomes that character; one it lacks becomes the stand-in the table
// in codepage.cpp gives it (a close ASCII sign, or the letter it is a form of). Returns
// the number of stand-ins written. A null text is left alone and gives 0.
size_t cp866_from_cp1251_in_place(char* text);
// The same conversion of the n bytes at text (NULs included) into out, which has room for
// n bytes and may be text itself. Returns the number of stand-ins written.
size_t cp866_from_cp1251(const char* text, size_t n, char* out);
// What recoding a value into a text field of room bytes made: its text up to its first NUL
// (all of it when it holds none), cut to room, is written and followed by a NUL.
struct FieldText {
    size_t written;    // bytes written before the NUL
    bool cut;          // the text before the value's first NUL went on past room with more than blanks
    bool nul;          // the value holds a NUL
    size_t stand_ins;  // stand-ins among the bytes written
    size_t lost;       // characters with no form in CP866, nor a look-alike there, written as '?'
};
// Recodes the n bytes of Windows-1251 at text into a field as cp866_from_cp1251 converts
// them: out has room for room bytes and the NUL after them.
FieldText cp866_field_from_cp1251(const char* text, size_t n, char* out, size_t room);
// The same for the n bytes of UTF-8 at s, in one pass: what cp866_field_from_cp1251 makes
// of cp1251_from_utf8 of them, but for the characters Windows-1251 lacks: one CP866 has is
// written as itself; one that is a form of a character either page has (a letter with a
// mark, a letter of another language's alphabet, ₽) as that character's CP866 byte,
// counted as a stand-in; any other (and a malformed sequence) as '?', counted as lost.
FieldText cp866_field_from_utf8(const unsigned char* s, size_t n, char* out, size_t room);
// The same for the n UTF-16 units at units (an ODBC driver's wide text), in one pass:
// what cp866_field_from_utf8 makes of their UTF-8, a pair as its one character and an
// unpaired surrogate as a plain '?'.
FieldText cp866_field_from_utf16(const char16_t* units, size_t n, char* out, size_t room);
// The CP866 byte for one Windows-1251 byte, by the same table.
unsigned char cp866_byte_of_cp1251(unsigned char byte);

// Upper-cases the ASCII and Cyrillic letters of a Windows-1251 text in place (а..я, ё, ґ,
// є, і, ї, ў to their capitals) and returns it.
char* cp1251_upper(char* text);

// Appends code point cp to out as UTF-8 (1 to 4 bytes).
void append_utf8(std::string& out, uint32_t cp);
