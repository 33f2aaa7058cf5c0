// Text functions: trimming, emptiness, decimal numbers read and written as text, the one
// upper-case mapping (ASCII and CP866 Cyrillic), comparison and search ignoring case, and
// the file existence test.
//
// Texts are bytes: every mapping and test looks at a character as an unsigned byte, so
// CP866 letters (0x80 and above) are never taken for negative values, with one deliberate
// exception: STRCOMP's final step compares signed 8-bit values, which puts every byte of
// 0x80 and above below ASCII, as the stored key order expects.


#include <cstring>

#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

char* RTRIM(char* t) {
    size_t n = std::strlen(t);
    while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\n' || t[n - 1] == '\r')) --n;
    t[n] = '\0';
    return t;
}

char* ALLTRIM(char* t) {
    RTRIM(t);
    size_t lead = 0;
    while (t[lead] == ' ') ++lead;
    if (lead > 0) std::memmove(t, t + lead, std::strlen(t + lead) + 1);
    return t;
}

int EMPTY(const char* t) {
    for (; *t; ++t) {
        if (*t != ' ' && *t != '0' && *t != '.') return 0;
    }
    return 1;
}

// Accumulates in unsigned 32 bits, so an overflow wraps instead of being undefined; the
// conversion back to int32_t is modular.
int32_t STRVAL(const char* t) {
    bool negative = false;
    while (*t == ' ' || *t == '+' || *t == '-') {
        if (*t == '-') negative = true;
        ++t;
    }
    uint32_t v = 0;
    for (; *t >= '0' && *t <= '9'; ++t) v = v * 10u + static_cast<uint32_t>(*t - '0');
    if (negative) v = 0u - v;
    return static_cast<int32_t>(v);
}

void STRNORM(char* t) {
    char* body = t[0] == '-' ? t + 1 : t;
    size_t lead = 0;
    while (body[lead] == '0' || body[lead] == '+' || body[lead] == ' ') ++lead;
    if (lead > 0) std::memmove(body, body + lead, std::strlen(body + lead) + 1);
    if (std::strchr(body, '.') == nullptr) return;
    size_t n = std::strlen(body);
    while (n > 0 && body[n - 1] == '0') --n;
    if (n > 0 && body[n - 1] == '.') --n;
    body[n] = '\0';
}

// The block holds at least the digits of v, so a width too small for them gives the
// digits unpadded instead of writing past the block.
char* STRNUM(uint32_t v, char** s, int w, char c) {
    char digits[16];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10u);
        v /= 10u;
    } while (v != 0);
    int room = w > static_cast<int>(n) ? w : static_cast<int>(n);
    if (room > 32767) room = 32767;
    if (STRSIM(s, static_cast<short>(room), '\0') == nullptr) return nullptr;
    for (size_t i = 0; i < n; ++i) (*s)[i] = digits[n - 1 - i];
    (*s)[n] = '\0';
    STRNORM(*s);
    return PADL(s, w, c);
}

char CHRUPPER(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x61 && b <= 0x7A) return static_cast<char>(b - 0x20);
    if (b >= 0xA0 && b <= 0xAF) return static_cast<char>(b - 0x20);
    if (b >= 0xE0 && b <= 0xEF) return static_cast<char>(b - 0x50);
    if (b == 0xF5) return static_cast<char>(0xF4);
    if (b == 0xF3) return static_cast<char>(0xF2);
    return c;
}

char* STRUPPER(char* t) {
    for (char* p = t; *p; ++p) *p = CHRUPPER(*p);
    return t;
}

int STRCOMP(const char* a, const char* b) {
    size_t k = 0;
    while (a[k] && b[k] && CHRUPPER(a[k]) == CHRUPPER(b[k])) ++k;
    size_t ka = k;
    size_t kb = k;
    if (a[k] == '\0') {
        while (b[kb] == ' ') ++kb;
    }
    if (b[k] == '\0') {
        while (a[ka] == ' ') ++ka;
    }
    signed char ca = static_cast<signed char>(a[ka]);
    signed char cb = static_cast<signed char>(b[kb]);
    if (cb > ca) return -1;
    if (cb < ca) return 1;
    return 0;
}

int STRAT(const char* t, const char* p, int i) {
    size_t len = std::strlen(t);
    size_t plen = std::strlen(p);
    size_t start = i > 0 ? static_cast<size_t>(i) : 0;
    if (plen == 0 || start >= len) return 0;
    for (size_t j = start; j + plen <= len; ++j) {
        size_t k = 0;
        while (k < plen && CHRUPPER(t[j + k]) == CHRUPPER(p[k])) ++k;
        if (k == plen) return static_cast<int>(j + 1);
    }
    return 0;
}

// Ordinary files only: directories, special files (devices, pipes, sockets) and hidden
// files, whose names begin with a dot, do not count, whether named outright or matched by
// a wildcard. A link counts as what it leads to.
static bool ordinary_visible_file(const char* path) {
    if (os_last_name(path)[0] == '.') return false;
    return os_is_regular_file(path) != 0;
}

static int stop_at_ordinary_visible_file(const char* path, void*) { return ordinary_visible_file(path) ? 1 : 0; }

int FILEEXIST(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    return os_each_match(path, stop_at_ordinary_visible_file, nullptr);
}
