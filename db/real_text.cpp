// REAL values as plain decimal text of their shortest digits (see real_text.h).

#include "db/real_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace db {

namespace {

// Powers of ten a double holds exactly, for the few decimals of short_decimal.
constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// The shortest digits of a (positive) when it is a whole number m of at most 15 digits
// over 10^k, k at most 8, as most stored values are (money, measures, counts): m / 10^k,
// divided as the machine divides, is then the double nearest that decimal, which is what
// reading its text gives, so m / 10^k == a says the decimal gives a back. The smallest
// such k has the fewest digits; and with 15 digits or fewer, neighbouring decimals of that
// k lie more than four units of a's last place apart, so m is the only one. Writes m's
// digits into digits and the power of ten of the first into *power; returns how many, or
// 0 when a is not such a decimal (the general search then decides).
int short_decimal(double a, char* digits, int* power) {
    for (int k = 0; k < static_cast<int>(sizeof kTens / sizeof kTens[0]); ++k) {
        double t = a * kTens[k];
        if (t >= 1e15) return 0;  // m would have more than 15 digits
        double m = std::nearbyint(t);
        if (m < 1 || m / kTens[k] != a) continue;
        char text[24];
        char* end = std::to_chars(text, text + sizeof text, static_cast<long long>(m)).ptr;
        int count = static_cast<int>(end - text);
        *power = count - 1 - k;
        while (count > 1 && text[count - 1] == '0') --count;  // only when k is 0
        for (int i = 0; i < count; ++i) digits[i] = text[i];
        return count;
    }
    return 0;
}

// The shortest digits of a (positive, subnormals too) by the general search: returns how many
// (up to 17), with the power of ten of the first in *power.
int shortest_digits(double a, char* digits, int* power) {
    char sci[32];
    const char* end = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific).ptr;
    // d.ddd...e[+-]xx
    const char* p = sci;
    int count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    if (p == end) return 0;
    ++p;
    bool below_one = *p == '-';
    int e = 0;
    for (++p; p < end; ++p) e = e * 10 + (*p - '0');
    *power = below_one ? -e : e;
    return count;
}

}  // namespace

size_t plain_real_text(double v, char* out) {
    if (!std::isfinite(v)) return 0;
    char* w = out;
    if (v == 0) {
        std::memcpy(out, "0.0", 3);
        return 3;
    }
    if (v < 0) *w++ = '-';
    double a = std::fabs(v);
    char digits[24];
    int power = 0;
    int count = short_decimal(a, digits, &power);
    if (count == 0) count = shortest_digits(a, digits, &power);
    if (count == 0) return 0;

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
