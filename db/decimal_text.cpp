// Numbers in plain decimal form (see decimal_text.h).

#include "db/decimal_text.h"

#include <cstddef>
#include <string>

namespace db {

namespace {

constexpr long kMostPlaces = 4000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void make_plain_decimal(std::string& text) {
    // The cheap test first, as this runs for every floating-point value: most have no
    // exponent. (c | 0x20) is 'e' for 'e' and 'E' alone.
    const char* p = text.data();
    const char* stop = p + text.size();
    while (p < stop && (*p | 0x20) != 'e') ++p;
    if (p == stop) return;
    size_t e = static_cast<size_t>(p - text.data());

    // [-+]digits[.digits](e|E)[-+]digits, with at least one digit in the mantissa.
    size_t i = 0;
    bool negative = false;
    if (i < e && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::string digits;
    long point = -1;  // digits before the point
    for (; i < e; ++i) {
        if (is_digit(text[i])) digits += text[i];
        else if (text[i] == '.' && point < 0) point = static_cast<long>(digits.size());
        else return;
    }
    if (digits.empty()) return;
    if (point < 0) point = static_cast<long>(digits.size());
    size_t x = e + 1;
    bool exponent_negative = false;
    if (x < text.size() && (text[x] == '-' || text[x] == '+')) exponent_negative = text[x++] == '-';
    if (x >= text.size()) return;
    long exponent = 0;
    for (; x < text.size(); ++x) {
        if (!is_digit(text[x])) return;
        exponent = exponent * 10 + (text[x] - '0');
        if (exponent > kMostPlaces) return;
    }
    point += exponent_negative ? -exponent : exponent;

    // Place the point: zeros in front when it moved before the first digit, behind when it
    // moved past the last.
    std::string whole, fraction;
    long n = static_cast<long>(digits.size());
    if (point <= 0) {
        fraction = std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (point >= n) {
        whole = digits + std::string(static_cast<size_t>(point - n), '0');
    } else {
        whole = digits.substr(0, static_cast<size_t>(point));
        fraction = digits.substr(static_cast<size_t>(point));
    }
    size_t lead = whole.find_first_not_of('0');
    whole = lead == std::string::npos ? "0" : whole.substr(lead);
    size_t last = fraction.find_last_not_of('0');
    fraction = last == std::string::npos ? "" : fraction.substr(0, last + 1);

    std::string plain;
    plain.reserve(whole.size() + fraction.size() + 2);
    if (negative) plain.push_back('-');
    plain.append(whole);
    if (!fraction.empty()) {
        plain.push_back('.');
        plain.append(fraction);
    }
    text.swap(plain);
}

}  // namespace db
