// Text at the SQLite edge (see sqlite_text.h).

#include "db/sqlite_text.h"

#include <cstdint>
#include <cstring>

#include "toolkit/codepage.h"

namespace db {

namespace {

// UTF-8 to Windows-1251 runs once for every value of every row, so it goes through a table
// indexed by code point, built once from the toolkit's own Windows-1251 table.
struct Cp1251Encoder {
    unsigned char byte_of[0x2200] = {};  // 0: no Windows-1251 form
    Cp1251Encoder() {
        for (int b = 0x80; b <= 0xFF; ++b) {
            std::string u = utf8_from_cp1251(std::string(1, static_cast<char>(b)));
            uint32_t cp = 0;
            const unsigned char* p = reinterpret_cast<const unsigned char*>(u.data());
            if (u.size() == 2) cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            else if (u.size() == 3) cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (cp >= 0x80 && cp < sizeof byte_of && cp != 0xFFFD) byte_of[cp] = static_cast<unsigned char>(b);
        }
    }
};

const Cp1251Encoder& encoder() {
    static const Cp1251Encoder e;
    return e;
}

}  // namespace

void append_cp1251(std::string& out, const unsigned char* s, size_t n) {
    const Cp1251Encoder& e = encoder();
    // A Windows-1251 text is never longer than its UTF-8 form: room for n bytes is written
    // through a pointer and cut to what was used.
    size_t start = out.size();
    out.resize(start + n);
    char* w = out.data() + start;
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            *w++ = static_cast<char>(b);
            ++i;
            continue;
        }
        if ((b == 0xD0 || b == 0xD1) && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            // The Cyrillic letters, which most text of this system is, in two bytes.
            unsigned char mapped = e.byte_of[((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu)];
            *w++ = mapped ? static_cast<char>(mapped) : '?';
            i += 2;
            continue;
        }
        int extra = (b >= 0xF0 && b < 0xF8) ? 3 : (b >= 0xE0) ? 2 : (b >= 0xC0) ? 1 : -1;
        uint32_t cp = 0xFFFD;
        ++i;
        if (extra > 0) {
            cp = b & (0x3Fu >> extra);
            for (int k = 0; k < extra; ++k) {
                if (i >= n || (s[i] & 0xC0) != 0x80) {
                    cp = 0xFFFD;
                    break;
                }
                cp = (cp << 6) | (s[i++] & 0x3Fu);
            }
        }
        unsigned char mapped = cp < sizeof e.byte_of ? e.byte_of[cp] : 0;
        *w++ = mapped ? static_cast<char>(mapped) : '?';
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

std::string to_cp1251(const char* utf8) {
    std::string out;
    if (utf8) append_cp1251(out, reinterpret_cast<const unsigned char*>(utf8), std::strlen(utf8));
    return out;
}

std::string message_of(sqlite3* db) { return to_cp1251(sqlite3_errmsg(db)); }

}  // namespace db
