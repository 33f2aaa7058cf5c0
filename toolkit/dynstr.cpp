// Dynamic strings: NUL-terminated 8-bit texts in heap blocks owned through char* variables.
//
// What every routine here keeps true:
//   (1) A null variable is the empty text; any routine that changes a variable leaves it
//       holding a block of its own (or null after an allocation failure).
//   (2) A routine builds the new text in a fresh block and frees the old one only after
//       copying from it, so a source text may lie inside the target's own block
//       (SUBSTR(s, &s, ...), STRCAT(&s, s)) without being read after it is freed.
//   (3) When a block cannot be had, the failure is reported (code 8), the old block is
//       released and the variable becomes null: nothing is written through the block that
//       was not obtained, and nothing leaks.
//   (4) Counts and widths below zero are taken as zero; lengths are computed in size_t, so a
//       text over the 32,767-character limit is handled in full rather than cut or
//       overrun.

#include <cstdarg>
#include <cstring>

#include "toolkit/toolkit.h"

// A fresh block of n bytes for the variable s, or null after reporting the failure and
// releasing s's old block (3). The old block stays in place on success: the caller copies
// from it and then hands the new block over with replace().
static char* fresh_block(char** s, size_t n, const char* tag) {
    char* b = static_cast<char*>(mem_alloc(n));
    if (b == nullptr) {
        SysError(tag, 8);
        mem_free(*s);
        *s = nullptr;
    }
    return b;
}

static char* replace(char** s, char* b) {
    mem_free(*s);
    *s = b;
    return b;
}

char* STRCPY(char** s, const char* t) {
    if (t == nullptr) t = "";
    size_t n = std::strlen(t);
    char* b = fresh_block(s, n + 1, "STRCPY-text:");
    if (b == nullptr) return nullptr;
    std::memcpy(b, t, n + 1);
    return replace(s, b);
}

char* STRSIM(char** s, short n, char c) {
    size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    char* b = fresh_block(s, count + 1, "STRSIM-text:");
    if (b == nullptr) return nullptr;
    std::memset(b, c, count);
    b[count] = '\0';
    return replace(s, b);
}

char* STRNEW(short n) {
    size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    char* b = static_cast<char*>(mem_calloc(count + 1));
    if (b == nullptr) SysError("STRNEW-text:", 8);
    return b;
}

// s becomes a followed by b. Either text may be s's own block (2).
static char* join_into(char** s, const char* a, const char* b, const char* tag) {
    size_t na = std::strlen(a);
    size_t nb = std::strlen(b);
    char* r = fresh_block(s, na + nb + 1, tag);
    if (r == nullptr) return nullptr;
    std::memcpy(r, a, na);
    std::memcpy(r + na, b, nb + 1);
    return replace(s, r);
}

char* STRJOIN(char** s, const char* a, const char* b) {
    return join_into(s, a ? a : "", b ? b : "", "STRJOIN-text:");
}

// Appending builds the joined text straight into a new block: the same result as copying
// s into a scratch text first, with one allocation instead of three.
char* STRCAT(char** s, const char* t) {
    return join_into(s, *s ? *s : "", t ? t : "", "STRCAT-text:");
}

// Appends the texts of a null-ended argument list; stops at the first failure, so a
// failed run leaves the variable null rather than holding a text with a piece missing.
static char* append_all(char** s, va_list args) {
    for (const char* t = va_arg(args, const char*); t != nullptr; t = va_arg(args, const char*)) {
        if (STRCAT(s, t) == nullptr) return nullptr;
    }
    return *s;
}

char* STRSET(char** s, const char* t1, ...) {
    if (STRCPY(s, t1) == nullptr) return nullptr;
    va_list args;
    va_start(args, t1);
    char* r = append_all(s, args);
    va_end(args);
    return r;
}

char* STRADD(char** s, ...) {
    if (*s == nullptr && STRCPY(s, "") == nullptr) return nullptr;  // (1)
    va_list args;
    va_start(args, s);
    char* r = append_all(s, args);
    va_end(args);
    return r;
}

void STRFREE(char** s) {
    if (*s != nullptr) mem_free(*s);
    *s = nullptr;
}

void STRFREEN(char** s, ...) {
    va_list args;
    va_start(args, s);
    for (char** v = s; v != nullptr; v = va_arg(args, char**)) STRFREE(v);
    va_end(args);
}

char* STRFILL(char* b, int n, char c) {
    size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    std::memset(b, c, count);
    b[count] = '\0';
    return b;
}

char* PADL(char** s, int w, char c) {
    const char* old = *s ? *s : "";
    size_t len = std::strlen(old);
    size_t width = w > 0 ? static_cast<size_t>(w) : 0;
    if (len >= width) {
        // Never cuts; an absent text still gets a block of its own (1).
        return *s ? *s : STRCPY(s, "");
    }
    char* b = fresh_block(s, width + 1, "PADL-text:");
    if (b == nullptr) return nullptr;
    std::memset(b, c, width - len);
    std::memcpy(b + (width - len), old, len + 1);
    return replace(s, b);
}

char* PADR(char** s, int w, char c) {
    const char* old = *s ? *s : "";
    size_t len = std::strlen(old);
    size_t width = w > 0 ? static_cast<size_t>(w) : 0;
    char* b = fresh_block(s, width + 1, "PADR-text:");
    if (b == nullptr) return nullptr;
    size_t kept = len < width ? len : width;
    std::memcpy(b, old, kept);
    std::memset(b + kept, c, width - kept);
    b[width] = '\0';
    return replace(s, b);
}

// The block has room for n characters whatever is copied, as callers that fill it
// further rely on.
char* SUBSTR(const char* t, char** s, int p, int n) {
    if (t == nullptr) t = "";
    size_t len = std::strlen(t);
    size_t room = n == 0 ? len : (n > 0 ? static_cast<size_t>(n) : 0);
    char* b = fresh_block(s, room + 1, "SUBSTR-text:");
    if (b == nullptr) return nullptr;
    std::memset(b, 0, room + 1);
    if (p >= 1 && static_cast<size_t>(p) <= len) {
        size_t from = static_cast<size_t>(p) - 1;
        size_t take = len - from < room ? len - from : room;
        std::memcpy(b, t + from, take);
    }
    return replace(s, b);
}

char* SUBSTRTO(const char* t, char** s, int p, char d) {
    if (t == nullptr) t = "";
    size_t len = std::strlen(t);
    char* b = fresh_block(s, len + 1, "SUBSTRTO-text:");
    if (b == nullptr) return nullptr;
    std::memset(b, 0, len + 1);
    if (p >= 1 && static_cast<size_t>(p) <= len) {
        size_t from = static_cast<size_t>(p) - 1;
        size_t take = 0;
        while (from + take < len && t[from + take] != d) ++take;
        std::memcpy(b, t + from, take);
    }
    return replace(s, b);
}
