// The floor under an export of an SQLite table: every value of every row fetched as the
// text SQLite gives for it, and each text recoded from UTF-8 to CP866 into one record-sized
// buffer, with nothing laid out, checked or written. What an export costs beyond this is
// the cost of its own layers.
//   export_floor DATABASE TABLE
// Prints the rows and a checksum of the recoded bytes (so that nothing is optimised away).
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/codepage.h"

namespace {

// CP866 byte of each code point below 0x2600, 0 where the page has none; built once from
// the toolkit's table.
struct Cp866Table {
    unsigned char byte_of[0x2600] = {};
    Cp866Table() {
        for (int b = 0x80; b <= 0xFF; ++b) {
            std::string u = utf8_from_cp866(std::string(1, static_cast<char>(b)));
            const unsigned char* p = reinterpret_cast<const unsigned char*>(u.data());
            uint32_t cp = 0;
            if (u.size() == 2) cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            else if (u.size() == 3) cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (cp >= 0x80 && cp < sizeof byte_of) byte_of[cp] = static_cast<unsigned char>(b);
        }
    }
};

// Recodes n bytes of UTF-8 at s into out; returns the bytes written.
size_t recode(const Cp866Table& t, const unsigned char* s, size_t n, unsigned char* out) {
    size_t w = 0;
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        uint32_t cp;
        if (c < 0x80) {
            out[w++] = c;
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0 && i + 1 < n) {
            cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < n) {
            cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            i += 3;
        } else {
            cp = 0;
            ++i;
        }
        unsigned char b = cp < sizeof t.byte_of ? t.byte_of[cp] : 0;
        out[w++] = b ? b : '?';
    }
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: export_floor DATABASE TABLE\n");
        return 64;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "export_floor: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    std::string sql = std::string("SELECT * FROM ") + argv[2];
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "export_floor: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    static const Cp866Table table;
    std::vector<unsigned char> record(1 << 16);
    uint64_t sum = 0;
    long rows = 0;
    int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        size_t at = 0;
        for (int c = 0; c < columns; ++c) {
            const unsigned char* text = sqlite3_column_text(st, c);
            size_t n = static_cast<size_t>(sqlite3_column_bytes(st, c));
            if (text == nullptr || at + n > record.size()) continue;
            at += recode(table, text, n, record.data() + at);
        }
        for (size_t i = 0; i < at; i += 61) sum += record[i];
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::printf("%ld rows, checksum %llu\n", rows, static_cast<unsigned long long>(sum));
    return 0;
}
