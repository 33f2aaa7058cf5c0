// The code page of a foreign table's text: which one a file is in, and its bytes as UTF-8.
//
// A code page here is a single-byte one the system's conversion knows (CP866, CP1251,
// CP437, CP850, CP1252, KOI8-R, ...: os_code_page_table). Each of its 256 bytes maps to one
// character or to none; a byte that maps to none is never guessed at, so a text holding one
// is reported, not stored.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct CodePage {
    std::string name;                     // as the system knows it, e.g. "CP866"
    std::array<std::string, 256> utf8{};  // each byte's character; empty: the byte maps to none
    // The same characters for the decoding loop: length (0: none) and bytes, in one place.
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<unsigned char, 256> length{};
};

// The code page of that name ("866", "cp866", "CP1251", "koi8-r", ...), with its table filled.
// False, *page untouched, when the system does not know it as a single-byte code page.
bool load_code_page(const std::string& name, CodePage* page);

// The code page the header's language byte (byte 29) names; "" for 0 and for bytes that
// name none for certain (a multi-byte page, the machine's own "ANSI").
std::string code_page_of_language_byte(unsigned char byte);

// The code page a .cpg file's text names ("866", "CP1251", "ANSI 1251", "UTF-8", ...), its
// number taken as CPnnnn; "" when the text names none.
std::string code_page_of_cpg_text(std::string_view text);

// The bytes as UTF-8. False when one of them maps to no character (out is then incomplete).
bool decode_text(const CodePage& page, std::string_view bytes, std::string* out);
