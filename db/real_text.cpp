// REAL values as plain decimal text without SQLite's formatter (see real_text.h).

#include "db/real_text.h"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace db {

size_t plain_real_text(double v, char* out) {
    if (!std::isfinite(v) || std::fabs(v) < DBL_MIN) return 0;  // zero, subnormal, Inf
    char sci[32];
    const char* end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;

    // d.ddd...e[+-]xx: the shortest digits and the power of ten of the first.
    const char* p = sci;
    char* w = out;
    if (*p == '-') {
        *w++ = '-';
        ++p;
    }
    char digits[24];
    int count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    if (count > 15 || p == end) return 0;
    ++p;
    bool below_one = *p == '-';
    int power = 0;
    for (++p; p < end; ++p) power = power * 10 + (*p - '0');
    if (below_one) power = -power;

    if (power < 0) {
        // 0.000ddd: as SQLite's 1.5e-07 and 0.00015 both come out of the backend.
        *w++ = '0';
        *w++ = '.';
        for (int i = 1; i < -power; ++i) *w++ = '0';
        for (int i = 0; i < count; ++i) *w++ = digits[i];
    } else {
        int whole = power + 1;
        for (int i = 0; i < whole; ++i) *w++ = i < count ? digits[i] : '0';
        if (count > whole) {
            *w++ = '.';
            for (int i = whole; i < count; ++i) *w++ = digits[i];
        } else if (power < 15) {
            // SQLite marks a whole number written without an exponent as a real: "100.0".
            // From 10^15 it writes an exponent, which the backend writes out without it.
            *w++ = '.';
            *w++ = '0';
        }
    }
    return static_cast<size_t>(w - out);
}

}  // namespace db
