// Code pages at the system's edges: the texts the system holds (Windows-1251 for its own
// messages and database text, CP866 for table data) and the UTF-8 that people and
// SQLite see. Conversions never fail: a character with no form in the target page
// becomes '?', and a byte with no character in its page becomes U+FFFD in UTF-8.
//
// Windows-1251 to CP866, the conversion of every text that goes into a table file, is the
// exception: it keeps one byte for one byte and never writes '?'. Its table is derived from
// the two pages' tables below, so a character both pages have always lands on itself; the
// characters CP866 lacks get the stand-ins of kStandIns, which never make a letter out of a
// sign or another letter out of a letter.
//
// A text recoded into a field straight from UTF-8 keeps every character CP866 has, also
// those Windows-1251 lacks (√, the box-drawing signs); one that neither page has becomes
// its look-alike when that is one of theirs (é as e, Қ as К, ₽ as Р: kLookAlikes, made at
// build time from Unicode's character database by look_alikes.py), counted as a stand-in,
// and any other becomes '?', counted as lost.

#include "toolkit/codepage.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

// Unicode code points of bytes 0x80..0xFF; 0 marks a byte the page leaves undefined.
const uint16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

const uint16_t kCp866[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Stand-ins for the Windows-1251 characters CP866 lacks, as code points: a letter becomes
// the letter it is a form of (Ґ is Г with an upturn, Ѓ is Г with an accent, Љ and Њ are
// Л and Н joined with a soft sign) or the Latin letter that looks the same (І, Ј, Ѕ);
// quotes, dashes and the other signs become the ASCII sign closest to them. A few signs
// that are letters drawn in a frame or a stroke become those letters (€ E, © C, ® R, ™ T).
struct StandIn {
    uint16_t from, to;
};
const StandIn kStandIns[] = {
    {0x0402, 0x0414}, {0x0452, 0x0434},  // Ђ ђ: Д д
    {0x0403, 0x0413}, {0x0453, 0x0433},  // Ѓ ѓ: Г г
    {0x0490, 0x0413}, {0x0491, 0x0433},  // Ґ ґ: Г г
    {0x0409, 0x041B}, {0x0459, 0x043B},  // Љ љ: Л л
    {0x040A, 0x041D}, {0x045A, 0x043D},  // Њ њ: Н н
    {0x040C, 0x041A}, {0x045C, 0x043A},  // Ќ ќ: К к
    {0x040B, 0x0427}, {0x045B, 0x0447},  // Ћ ћ: Ч ч
    {0x040F, 0x0426}, {0x045F, 0x0446},  // Џ џ: Ц ц
    {0x0406, 'I'}, {0x0456, 'i'},        // І і
    {0x0408, 'J'}, {0x0458, 'j'},        // Ј ј
    {0x0405, 'S'}, {0x0455, 's'},        // Ѕ ѕ
    {0x00B5, 'u'},                       // micro sign
    {0x201A, '\''}, {0x2018, '\''}, {0x2019, '\''},              // ‚ ‘ ’
    {0x201E, '"'}, {0x201C, '"'}, {0x201D, '"'}, {0x00AB, '"'}, {0x00BB, '"'},  // „ “ ” « »
    {0x2039, '<'}, {0x203A, '>'},                                   // ‹ ›
    {0x2013, '-'}, {0x2014, '-'}, {0x00AD, '-'}, {0x00AC, '-'},     // – — soft hyphen ¬
    {0x2026, '.'},                                                  // …
    {0x2020, '+'}, {0x2021, '+'}, {0x00B1, '+'},                    // † ‡ ±
    {0x2022, '*'},                                                  // •
    {0x2030, '%'},                                                  // ‰
    {0x00A6, '|'},                                                  // ¦
    {0x00A7, '#'}, {0x00B6, '#'},                                   // § ¶
    {0x20AC, 'E'}, {0x00A9, 'C'}, {0x00AE, 'R'}, {0x2122, 'T'},     // € © ® ™
};

// The CP866 byte of a code point, 0 when the page lacks it.
unsigned char cp866_byte_of(uint32_t cp) {
    if (cp < 0x80) return static_cast<unsigned char>(cp);
    for (int k = 0; k < 128; ++k)
        if (kCp866[k] == cp) return static_cast<unsigned char>(0x80 + k);
    return 0;
}

// Windows-1251 byte to CP866 byte in the low byte of each entry, and 1 in the high byte
// when that is a stand-in: one look-up a byte, as the conversion runs for every text of
// every row.
struct Cp1251ToCp866 {
    uint16_t entry[256];
    Cp1251ToCp866() : entry() {
        for (int b = 0; b < 0x80; ++b) entry[b] = static_cast<uint16_t>(b);
        for (int b = 0x80; b < 0x100; ++b) {
            uint32_t cp = kCp1251[b - 0x80];
            unsigned char same = cp ? cp866_byte_of(cp) : 0;
            if (same) {
                entry[b] = same;
                continue;
            }
            unsigned char stand_in = '?';  // 0x98, which Windows-1251 leaves undefined
            for (const StandIn& s : kStandIns)
                if (s.from == cp) stand_in = cp866_byte_of(s.to);
            entry[b] = static_cast<uint16_t>(0x100 | stand_in);
        }
    }
};

const Cp1251ToCp866 kToCp866;

// Characters that have a plainer form of themselves, with that form, in code point order.
struct LookAlike {
    uint32_t from, to;
};
const LookAlike kLookAlikes[] = {
#include "look_alikes.inc"
};

// The look-alike of cp, 0 when it has none.
uint32_t look_alike_of(uint32_t cp) {
    size_t low = 0, high = std::size(kLookAlikes);
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (kLookAlikes[mid].from < cp) low = mid + 1;
        else high = mid;
    }
    return low < std::size(kLookAlikes) && kLookAlikes[low].from == cp ? kLookAlikes[low].to : 0;
}

// Windows-1251 byte to the byte of its capital letter: ASCII a..z, and every small Cyrillic
// letter of the page (U+0430..U+045F, and ґ) to its capital, found by code point.
struct Cp1251Upper {
    unsigned char byte[256];
    Cp1251Upper() : byte() {
        for (int b = 0; b < 0x100; ++b) byte[b] = static_cast<unsigned char>(b);
        for (int b = 'a'; b <= 'z'; ++b) byte[b] = static_cast<unsigned char>(b - 0x20);
        for (int b = 0x80; b < 0x100; ++b) {
            uint32_t cp = kCp1251[b - 0x80];
            uint32_t capital = (cp >= 0x0430 && cp <= 0x044F) ? cp - 0x20
                               : (cp >= 0x0450 && cp <= 0x045F) ? cp - 0x50
                               : cp == 0x0491 ? 0x0490  // ґ, outside the two blocks
                               : 0;
            for (int u = 0; capital && u < 128; ++u)
                if (kCp1251[u] == capital) byte[b] = static_cast<unsigned char>(0x80 + u);
        }
    }
};

const Cp1251Upper kCp1251Upper;

std::string to_utf8(std::string_view bytes, const uint16_t* table) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            uint16_t cp = table[b - 0x80];
            append_utf8(out, cp ? cp : 0xFFFD);
        }
    }
    return out;
}

// UTF-8 to an 8-bit code page runs once for every value of every row at the SQLite edge,
// so it goes through a table indexed by code point, built once from the code page's table.
// Every code point either table holds is below 0x2600.
struct Encoder {
    unsigned char byte_of[0x2600] = {};  // 0: no form in the code page
    explicit Encoder(const uint16_t* table) {
        for (int k = 0; k < 128; ++k) {
            uint32_t cp = table[k];
            if (cp >= 0x80 && cp < sizeof byte_of && byte_of[cp] == 0) byte_of[cp] = static_cast<unsigned char>(0x80 + k);
        }
    }
};

const Encoder& cp1251_encoder() {
    static const Encoder e(kCp1251);
    return e;
}

const Encoder& cp866_encoder() {
    static const Encoder e(kCp866);
    return e;
}

// Decodes the n bytes of UTF-8 at s one character at a time: ascii(b) takes an ASCII byte,
// other(cp) any other character's code point. A malformed sequence gives 0xFFFD and ends
// before the byte that breaks it, which then starts the next; an overlong form gives the
// code point it spells, which no table here maps (each holds code points from 0x80 up,
// in their one form). A taker returns false to stop before its character: the result is
// where the character not taken starts, or n.
template <typename Ascii, typename Other>
inline size_t walk_utf8(const unsigned char* s, size_t n, Ascii&& ascii, Other&& other) {
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            if (!ascii(b)) return i;
            ++i;
            continue;
        }
        if ((b == 0xD0 || b == 0xD1) && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            // The Cyrillic letters, which most text of this system is, in two bytes.
            if (!other(((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu))) return i;
            i += 2;
            continue;
        }
        int extra = (b >= 0xF0 && b < 0xF8) ? 3 : (b >= 0xE0) ? 2 : (b >= 0xC0) ? 1 : -1;
        uint32_t cp = 0xFFFD;
        size_t next = i + 1;
        if (extra > 0) {
            cp = b & (0x3Fu >> extra);
            for (int k = 0; k < extra; ++k) {
                if (next >= n || (s[next] & 0xC0) != 0x80) {
                    cp = 0xFFFD;
                    break;
                }
                cp = (cp << 6) | (s[next++] & 0x3Fu);
            }
        }
        if (!other(cp)) return i;
        i = next;
    }
    return n;
}

// Appends the n bytes of UTF-8 at s to out in the encoder's code page: ASCII as it is, a
// character the code page lacks, a malformed sequence or an overlong form becomes '?'.
void append_encoded(std::string& out, const unsigned char* s, size_t n, const Encoder& e) {
    // An 8-bit text is never longer than its UTF-8 form: room for n bytes is written
    // through a pointer and cut to what was used.
    size_t start = out.size();
    out.resize(start + n);
    char* w = out.data() + start;
    walk_utf8(
        s, n,
        [&](unsigned char b) {
            *w++ = static_cast<char>(b);
            return true;
        },
        [&](uint32_t cp) {
            unsigned char mapped = cp < sizeof e.byte_of ? e.byte_of[cp] : 0;
            *w++ = mapped ? static_cast<char>(mapped) : '?';
            return true;
        });
    out.resize(static_cast<size_t>(w - out.data()));
}

// UTF-8 straight to the CP866 a table stores: for each code point below the encoders'
// limit, its CP866 byte in the low byte, and in the bits above it what counting adds for
// it (shifted down by 8): 1 for a stand-in, kLostUnit for a character written as '?'. A
// character Windows-1251 has takes its entry of kToCp866, so that the one pass gives the
// bytes of the two steps; one that only CP866 has, its own byte; any other its look-alike,
// as a stand-in, or '?'. Summing the marks of a field's characters counts both kinds at
// once: a field holds fewer than kLostUnit characters.
constexpr uint32_t kLostUnit = 1u << 16;
constexpr uint32_t kStandInMark = 1u << 8;
constexpr uint32_t kLostMark = kLostUnit << 8;

uint32_t cp866_entry_of(uint32_t cp) {
    const Encoder& windows = cp1251_encoder();
    if (cp < sizeof windows.byte_of && windows.byte_of[cp]) {
        uint16_t e = kToCp866.entry[windows.byte_of[cp]];
        return (e & 0xFFu) | (e > 0xFF ? kStandInMark : 0u);
    }
    const Encoder& dos = cp866_encoder();
    if (cp < 0x80) return cp;  // a look-alike in ASCII
    if (cp < sizeof dos.byte_of && dos.byte_of[cp]) return dos.byte_of[cp];
    if (uint32_t look = look_alike_of(cp)) {
        uint32_t e = cp866_entry_of(look);
        if (!(e & kLostMark)) return (e & 0xFFu) | kStandInMark;
    }
    return '?' | kLostMark;
}

struct Cp866FromUtf8 {
    uint32_t entry_of[sizeof Encoder::byte_of];
    Cp866FromUtf8() {
        // An ASCII code point reaches the table only as an overlong form, which is '?'.
        for (uint32_t cp = 0; cp < std::size(entry_of); ++cp) entry_of[cp] = cp < 0x80 ? '?' | kLostMark : cp866_entry_of(cp);
    }
};

// The end of a field's recoding: where the walk stopped (rest) in a value of n bytes at s.
// A stop before a byte other than NUL means the value went on past the field's room; it is
// cut only when what is left out holds more than blanks, which the field's own padding
// gives back.
void finish_field(const unsigned char* s, size_t n, size_t rest, FieldText* made) {
    made->cut = false;
    for (size_t i = rest; i < n && s[i] != 0 && !made->cut; ++i) made->cut = s[i] != ' ';
    made->nul = rest < n && std::memchr(s + rest, 0, n - rest) != nullptr;
}

std::string from_utf8(std::string_view text, const Encoder& e) {
    std::string out;
    append_encoded(out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), e);
    return out;
}

}  // namespace

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t cp866_from_cp1251_in_place(char* text) { return text ? cp866_from_cp1251(text, std::strlen(text), text) : 0; }

size_t cp866_from_cp1251(const char* text, size_t n, char* out) {
    // Stand-ins are few: the bytes up to the first one are only converted, and counting
    // starts there.
    const uint16_t* entry = kToCp866.entry;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    unsigned char* w = reinterpret_cast<unsigned char*>(out);
    size_t i = 0;
    for (; i < n; ++i) {
        unsigned e = entry[p[i]];
        if (e > 0xFF) break;
        w[i] = static_cast<unsigned char>(e);
    }
    size_t stand_ins = 0;
    for (; i < n; ++i) {
        unsigned e = entry[p[i]];
        w[i] = static_cast<unsigned char>(e);
        stand_ins += e >> 8;
    }
    return stand_ins;
}

FieldText cp866_field_from_cp1251(const char* text, size_t n, char* out, size_t room) {
    const uint16_t* entry = kToCp866.entry;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    unsigned char* w = reinterpret_cast<unsigned char*>(out);
    FieldText made{};
    size_t end = n < room ? n : room;
    size_t i = 0;
    for (; i < end && p[i]; ++i) {
        unsigned e = entry[p[i]];
        w[i] = static_cast<unsigned char>(e);
        made.stand_ins += e >> 8;
    }
    w[i] = '\0';
    made.written = i;
    finish_field(p, n, i, &made);
    return made;
}

FieldText cp866_field_from_utf8(const unsigned char* s, size_t n, char* out, size_t room) {
    static const Cp866FromUtf8 via;
    char* w = out;
    char* const end = out + room;
    size_t marks = 0;
    size_t rest = walk_utf8(
        s, n,
        [&](unsigned char b) {
            if (b == 0 || w == end) return false;
            *w++ = static_cast<char>(b);
            return true;
        },
        [&](uint32_t cp) {
            if (w == end) return false;
            uint32_t e = cp < std::size(via.entry_of) ? via.entry_of[cp] : cp866_entry_of(cp);
            *w++ = static_cast<char>(e);
            marks += e >> 8;
            return true;
        });
    *w = '\0';
    FieldText made{};
    made.written = static_cast<size_t>(w - out);
    made.stand_ins = marks % kLostUnit;
    made.lost = marks / kLostUnit;
    finish_field(s, n, rest, &made);
    return made;
}

FieldText cp866_field_from_utf16(const char16_t* units, size_t n, char* out, size_t room) {
    static const Cp866FromUtf8 via;
    char* w = out;
    char* const end = out + room;
    size_t marks = 0;
    size_t i = 0;
    for (; i < n && w != end; ++i) {
        uint32_t u = units[i];
        if (u < 0x80) {
            if (u == 0) break;
            *w++ = static_cast<char>(u);
            continue;
        }
        uint32_t e;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            e = cp866_entry_of(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            e = '?';  // an unpaired surrogate: its UTF-8 is a plain '?', counted as nothing
        } else {
            e = u < std::size(via.entry_of) ? via.entry_of[u] : cp866_entry_of(u);
        }
        *w++ = static_cast<char>(e);
        marks += e >> 8;
    }
    *w = '\0';
    FieldText made{};
    made.written = static_cast<size_t>(w - out);
    made.stand_ins = marks % kLostUnit;
    made.lost = marks / kLostUnit;
    // As finish_field: cut when what did not fit holds more than blanks before a NUL.
    size_t rest = i;
    for (; i < n && units[i] != 0 && !made.cut; ++i) made.cut = units[i] != u' ';
    for (i = rest; i < n && !made.nul; ++i) made.nul = units[i] == 0;
    return made;
}

unsigned char cp866_byte_of_cp1251(unsigned char byte) { return static_cast<unsigned char>(kToCp866.entry[byte]); }

char* cp1251_upper(char* text) {
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) *p = kCp1251Upper.byte[*p];
    return text;
}

std::string utf8_from_cp1251(std::string_view bytes) { return to_utf8(bytes, kCp1251); }
std::string cp1251_from_utf8(std::string_view text) { return from_utf8(text, cp1251_encoder()); }
std::string utf8_from_cp866(std::string_view bytes) { return to_utf8(bytes, kCp866); }
std::string cp866_from_utf8(std::string_view text) { return from_utf8(text, cp866_encoder()); }

void append_cp1251_from_utf8(std::string& out, const unsigned char* s, size_t n) {
    append_encoded(out, s, n, cp1251_encoder());
}
