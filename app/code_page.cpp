// Code pages of foreign tables (see code_page.h).
//
// The table of a code page is made once, byte by byte, by the system's conversion
// (os_code_page_table): a byte it refuses, or turns into more than one character, maps to
// none. Decoding is then a table look-up per byte with no call into the system.

#include "app/code_page.h"

#include <cctype>
#include <cerrno>

#include "toolkit/platform.h"

namespace {

std::string upper_ascii(std::string_view text) {
    std::string out;
    for (char c : text) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// "866" and "cp866" both as "CP866"; other names as typed, in upper case.
std::string system_name(const std::string& name) {
    std::string upper = upper_ascii(name);
    bool digits = !upper.empty() && upper.find_first_not_of("0123456789") == std::string::npos;
    return digits ? "CP" + upper : upper;
}

}  // namespace

bool load_code_page(const std::string& name, CodePage* page) {
    std::string known = system_name(name);
    if (known.empty() || known == "UTF-8" || known == "UTF8") return false;
    unsigned char lengths[256];
    char characters[256][4];
    if (!os_code_page_table(known.c_str(), lengths, characters)) return false;
    CodePage made;
    made.name = known;
    int mapped = 0;
    for (size_t b = 0; b < 256; ++b) {
        if (lengths[b] == 0) continue;
        made.utf8[b].assign(characters[b], lengths[b]);
        ++mapped;
    }
    // Decoding takes ASCII bytes as themselves (code_page.h's decode_text); a page that
    // moves them is not one a dBASE table is written in.
    for (int b = 0x20; b < 0x7F; ++b)
        if (made.utf8[static_cast<size_t>(b)] != std::string(1, static_cast<char>(b))) return false;
    // A multi-byte page maps few of the bytes above 0x7F alone; it is not one of ours.
    if (mapped < 200) return false;
    for (size_t b = 0; b < 256; ++b) {
        made.length[b] = static_cast<unsigned char>(b == 0 ? 0 : made.utf8[b].size());
        for (size_t k = 0; k < made.utf8[b].size(); ++k) made.bytes[b][k] = made.utf8[b][k];
    }
    *page = std::move(made);
    return true;
}

std::string code_page_of_language_byte(unsigned char byte) {
    switch (byte) {
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11: case 0x15: case 0x18:
    case 0x19: case 0x1B: return "CP437";
    case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16: case 0x1A:
    case 0x1D: case 0x25: case 0x37: return "CP850";
    case 0x03: case 0x58: case 0x59: return "CP1252";
    case 0x08: case 0x17: case 0x66: return "CP865";
    case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64: case 0x87: return "CP852";
    case 0x24: return "CP860";
    case 0x26: case 0x65: return "CP866";
    case 0x67: return "CP861";
    case 0x6A: case 0x86: return "CP737";
    case 0x6B: case 0x88: return "CP857";
    case 0x1C: case 0x6C: return "CP863";
    case 0xC8: return "CP1250";
    case 0xC9: return "CP1251";
    case 0xCA: return "CP1254";
    case 0xCB: return "CP1253";
    case 0xCC: return "CP1257";
    default: return "";
    }
}

std::string code_page_of_cpg_text(std::string_view text) {
    std::string upper = upper_ascii(text);
    size_t b = upper.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = upper.find_last_not_of(" \t\r\n");
    upper = upper.substr(b, e - b + 1);
    if (upper.rfind("ANSI ", 0) == 0 || upper.rfind("OEM ", 0) == 0) upper = upper.substr(upper.find(' ') + 1);
    if (upper.rfind("CP", 0) == 0 && upper.size() > 2) upper = upper.substr(2);
    if (!upper.empty() && upper.find_first_not_of("0123456789") == std::string::npos) return "CP" + upper;
    return upper;
}

bool decode_text(const CodePage& page, std::string_view bytes, std::string* out) {
    // At most four bytes of UTF-8 per byte; the text is made in place, then cut to size.
    out->resize(bytes.size() * 4);
    char* to = out->data();
    bool whole = true;
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80 && b != 0) {
            *to++ = c;  // ASCII is itself in every page we take
            continue;
        }
        unsigned char n = page.length[b];
        if (n == 0) whole = false;  // NUL, or a byte of no character
        for (unsigned char k = 0; k < n; ++k) *to++ = page.bytes[b][k];
    }
    out->resize(static_cast<size_t>(to - out->data()));
    return whole;
}
