// Decimal digit-string arithmetic: adding, subtracting and comparing decimal numbers digit
// by digit on their texts, so numeric field values of any length compare by value without
// becoming machine numbers.
//
// What the routines keep true:
//   (1) A number text is read by szdigits: a '-' among the characters before the first
//       digit or point makes it negative; the magnitude is the run of digits and points
//       that follows; the rest is ignored.
//   (2) Every intermediate text fits in (length of x) + (length of y) + 2 bytes: aligning
//       makes both strings at most |x| + |y| long, and the sum or difference is one longer
//       plus its NUL. The result written back into x never exceeds the room the caller
//       promises for it, (length of x) + (length of b) + 2 bytes.
//   (3) Texts with more than one point give an open result but stay in bounds: the borrow
//       walk stops at the start of the text, and an unaligned pair is read as if padded
//       with zeros rather than past its end.

#include <cstring>

#include "toolkit/toolkit.h"

static inline bool is_digit_or_point(char c) { return (c >= '0' && c <= '9') || c == '.'; }

int szdigits(char* t) {
    size_t i = 0;
    int negative = 0;
    while (t[i] && !is_digit_or_point(t[i])) {
        if (t[i] == '-') negative = 1;
        ++i;
    }
    size_t j = i;
    while (is_digit_or_point(t[j])) ++j;
    std::memmove(t, t + i, j - i);
    t[j - i] = '\0';
    return negative;
}

// Characters from the first point to the end, the point included; 0 without a point.
static size_t fraction_length(const char* s) {
    const char* p = std::strchr(s, '.');
    return p ? std::strlen(p) : 0;
}

void szalign(char* a, char* b) {
    size_t fa = fraction_length(a);
    size_t fb = fraction_length(b);
    char* s = fa < fb ? a : b;
    size_t d = fa < fb ? fb - fa : fa - fb;
    size_t n = std::strlen(s);
    if (d > 0 && std::strchr(s, '.') == nullptr) {
        s[n++] = '.';
        --d;
    }
    std::memset(s + n, '0', d);
    s[n + d] = '\0';

    size_t la = std::strlen(a);
    size_t lb = std::strlen(b);
    s = la < lb ? a : b;
    d = la < lb ? lb - la : la - lb;
    if (d > 0) {
        std::memmove(s + d, s, std::strlen(s) + 1);
        std::memset(s, '0', d);
    }
}

// b's character at i, with a b shorter than a read as padded with zeros (3).
static inline char digit_of(const char* b, size_t nb, size_t i) { return i < nb ? b[i] : '0'; }

int szadd(char* a, char* b) {
    size_t n = std::strlen(a);
    size_t nb = std::strlen(b);
    int point = 0;
    int carry = 0;
    a[n + 1] = '\0';
    for (size_t i = n; i-- > 0;) {
        if (a[i] == '.') {
            a[i + 1] = '.';
            point = 1;
            continue;
        }
        int digit = (a[i] - '0') + (digit_of(b, nb, i) - '0') + carry;
        carry = digit > 9;
        if (carry) digit -= 10;
        a[i + 1] = static_cast<char>('0' + digit);
    }
    a[0] = carry ? '1' : '0';
    return point;
}

int szsub(char* a, char* b) {
    size_t n = std::strlen(a);
    size_t nb = std::strlen(b);
    size_t k = 0;
    while (k < n && a[k] == digit_of(b, nb, k)) ++k;
    bool negative = k < n && static_cast<unsigned char>(digit_of(b, nb, k)) >
                                 static_cast<unsigned char>(a[k]);
    if (negative && nb == n) {
        for (size_t i = 0; i < n; ++i) {
            char c = a[i];
            a[i] = b[i];
            b[i] = c;
        }
    }
    int point = 0;
    a[n + 1] = '\0';
    for (size_t i = n; i-- > 0;) {
        char bi = digit_of(b, nb, i);
        if (static_cast<unsigned char>(bi) > static_cast<unsigned char>(a[i])) {
            a[i] = static_cast<char>(a[i] + 10);
            size_t j = i;
            while (j > 0 && (a[j - 1] == '0' || a[j - 1] == '.')) {
                if (a[j - 1] == '0') a[j - 1] = '9';
                --j;
            }
            if (j > 0) a[j - 1] = static_cast<char>(a[j - 1] - 1);
        }
        if (a[i] == '.') {
            a[i + 1] = '.';
            point = 1;
        } else {
            a[i + 1] = static_cast<char>('0' + (a[i] - bi));
        }
    }
    a[0] = '0';
    if (negative) {
        size_t m = 1;
        while (m <= n && a[m] == '0') ++m;
        if (m <= n) a[m - 1] = '-';
    }
    return point;
}

// On an allocation failure x is left as it is and the result is 0; the report has asked
// the application to end.
int summi(char* x, const char* y, int swap, int add, int negate) {
    size_t room = std::strlen(x) + std::strlen(y) + 2;
    char* a = static_cast<char*>(mem_alloc(room));
    if (a == nullptr) {
        SysError("summi-A:", 8);
        return 0;
    }
    char* b = static_cast<char*>(mem_alloc(room));
    if (b == nullptr) {
        SysError("summi-B:", 8);
        mem_free(a);
        return 0;
    }
    std::strcpy(b, swap ? x : y);
    std::strcpy(a, swap ? y : x);
    szalign(a, b);
    int point = add ? szadd(a, b) : szsub(a, b);

    char* p = a;
    while (*p == '0') ++p;
    if (point) {
        size_t n = std::strlen(p);
        while (n > 0 && p[n - 1] == '0') --n;
        if (n > 0 && p[n - 1] == '.') --n;
        p[n] = '\0';
    }
    size_t at = 0;
    if (negate && *p) x[at++] = '-';
    if (*p == '.') x[at++] = '0';
    std::strcpy(x + at, p);

    mem_free(a);
    mem_free(b);
    return x[0] == '-' ? -1 : static_cast<unsigned char>(x[0]);
}

int szminus(char* x, const char* b) {
    size_t nb = std::strlen(b);
    char* copy = static_cast<char*>(mem_alloc(nb + 1));
    if (copy == nullptr) {
        SysError("szminus-b:", 8);
        return 0;
    }
    std::memcpy(copy, b, nb + 1);
    int na = szdigits(x);
    int nneg = szdigits(copy);
    int c = 2 * na + nneg;
    int r = summi(x, copy, c == 3, c == 1 || c == 2, c == 2);
    mem_free(copy);
    return r;
}

int szsravn(const char* a, const char* b) {
    size_t na = std::strlen(a);
    char* x = static_cast<char*>(mem_alloc(na + std::strlen(b) + 2));
    if (x == nullptr) {
        SysError("szsravn-a:", 8);
        return 0;
    }
    std::memcpy(x, a, na + 1);
    int r = szminus(x, b);
    mem_free(x);
    return r;
}

int sznumber(const char* t) {
    while (*t == ' ') ++t;
    if (*t == '-' || *t == '+') ++t;
    int digits = 0, points = 0;
    for (; *t && *t != ' '; ++t) {
        if (*t >= '0' && *t <= '9') ++digits;
        else if (*t == '.' && points == 0) ++points;
        else return 0;
    }
    while (*t == ' ') ++t;
    return digits > 0 && *t == '\0';
}
