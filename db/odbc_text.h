// Texts at the ODBC edge: the UTF-16 that the driver's wide calls speak, the connection
// string we hand it, and the scrubbing that keeps a password out of every message.
//
// Conversions never fail: an unpaired surrogate reads as '?', as would any character with
// no Windows-1251 form further on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db::odbc {

// UTF-8 to the units the wide calls take: a malformed sequence, an overlong or surrogate
// form and a code point past U+10FFFF each become one '?'.
std::u16string utf16_from_utf8(std::string_view text);
// The driver's units to UTF-8: a pair becomes its one code point, an unpaired surrogate '?'.
std::string utf8_from_utf16(std::u16string_view text);
// Appends the n units at units to out as utf8_from_utf16 converts them, so that a caller
// that reuses out allocates nothing once it has grown.
void append_utf8_from_utf16(std::string& out, const char16_t* units, size_t n);

// A connection-string value: as it is, or in braces (a '}' inside doubled) when it holds
// ';', '{' or '}', which would otherwise end or open a value.
std::string connection_value(std::string_view value);

// The keys of a connection string, upper-cased and trimmed, in order: what stands before
// each '=' that begins a key=value pair (a braced value, ';' and '=' inside, is skipped).
std::vector<std::string> connection_keys(std::string_view text);

// The text with every trace of the secret replaced by "***": the secret itself, its
// brace-quoted form, and the value of any PWD= key (a driver may echo the whole connection
// string). An empty secret still has its PWD= values removed.
std::string scrub_secret(std::string text, std::string_view secret);

}  // namespace db::odbc
