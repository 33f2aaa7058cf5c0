// Conversions between the system's 8-bit code pages and UTF-8, used where text meets a
// person (terminal, window) or a source that speaks Unicode (SQLite, ODBC wide calls).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string utf8_from_cp1251(std::string_view bytes);
std::string cp1251_from_utf8(std::string_view text);   // unmappable characters become '?'
std::string utf8_from_cp866(std::string_view bytes);
std::string cp866_from_utf8(std::string_view text);    // unmappable characters become '?'

// Appends code point cp to out as UTF-8 (1 to 4 bytes).
void append_utf8(std::string& out, uint32_t cp);
