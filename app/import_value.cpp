// The field rules of the way back (see import_value.h).

#include "app/import_value.h"

namespace {

// Clearing the text drops whatever a failed routine has already put there. The integer and logical
// members keep their earlier values, so they mean something only once null and is_integer have
// been looked at.
void set_null(ImportValue* out, ValueFault fault) {
    out->null = true;
    out->fault = fault;
    out->text.clear();
    out->is_integer = false;
}

// The result is a view into the caller's bytes, not a copy. NULs go like blanks, and a field of
// nothing else comes out empty.
std::string_view trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
    return s.substr(b, e - b);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void text_value(std::string_view bytes, const CodePage& page, bool keep_blanks, ImportValue* out) {
    // One loop takes blanks and NULs in any mixture. With keep_blanks the first blank from the end
    // stops it, so a NUL before that blank stays. Leading blanks are kept either way.
    size_t e = bytes.size();
    while (e > 0 && (bytes[e - 1] == '\0' || (!keep_blanks && bytes[e - 1] == ' '))) --e;
    bytes = bytes.substr(0, e);
    out->fault = ValueFault::none;
    out->is_integer = false;
    if (!decode_text(page, bytes, &out->text)) return set_null(out, ValueFault::unmapped);
    out->null = out->text.empty();
}

void number_value(std::string_view bytes, int precision, int scale, ImportValue* out) {
    std::string_view t = trimmed(bytes);
    out->fault = ValueFault::none;
    out->is_integer = false;
    if (t.empty()) return set_null(out, ValueFault::none);
    // Tested before the parsing, which would otherwise report the same field as not_a_number.
    if (t.find('*') != std::string_view::npos) return set_null(out, ValueFault::stars);
    size_t i = 0;
    bool negative = false;
    // The index moves past either sign, but only '-' sets the flag. Reading t[0] is valid because
    // an empty text has already returned.
    if (t[i] == '-' || t[i] == '+') negative = t[i++] == '-';
    std::string_view whole, fraction;
    size_t start = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    whole = t.substr(start, i - start);
    if (i < t.size() && t[i] == '.') {
        size_t f = ++i;
        while (i < t.size() && is_digit(t[i])) ++i;
        fraction = t.substr(f, i - f);
    }
    // Digits on one side of the point are enough, so "5." and ".5" pass, while "-", ".", "1e5" and
    // "1 2" do not.
    if (i != t.size() || (whole.empty() && fraction.empty())) return set_null(out, ValueFault::not_a_number);
    // Leading zeros of the whole part and trailing ones of the fraction carry no digit.
    while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    // A zero whole part uses up no digit of the column: "0.5" fits precision 2, scale 2, where no
    // place is left before the point.
    if (whole == "0") whole = {};
    // Counted after the zeros are dropped: "007.50" at precision 3, scale 1 leaves "7" and "5" and
    // passes.
    if (static_cast<int>(fraction.size()) > scale || static_cast<int>(whole.size()) > precision - scale)
        return set_null(out, ValueFault::too_many_digits);
    std::string& text = out->text;
    text.clear();
    // Keeps "-0.00" from becoming "-0".
    bool zero = whole.empty() && fraction.empty();
    if (negative && !zero) text += '-';
    if (whole.empty()) text += '0';
    else text.append(whole);
    if (!fraction.empty()) {
        text += '.';
        text.append(fraction);
    }
    out->null = false;
    // Any 18 digits fit in int64_t, so the sum below cannot overflow; a longer number is given as
    // text only. An empty whole part gives 0.
    if (fraction.empty() && whole.size() <= 18) {
        int64_t v = 0;
        for (char c : whole) v = v * 10 + (c - '0');
        out->integer = negative ? -v : v;
        out->is_integer = true;
    }
}

void date_value(std::string_view bytes, ImportValue* out) {
    std::string_view t = trimmed(bytes);
    out->fault = ValueFault::none;
    out->is_integer = false;
    if (t.empty() || t == "00000000") return set_null(out, ValueFault::none);
    if (t.size() != 8) return set_null(out, ValueFault::bad_date);
    for (char c : t)
        if (!is_digit(c)) return set_null(out, ValueFault::bad_date);
    auto number = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t k = at; k < at + n; ++k) v = v * 10 + (t[k] - '0');
        return v;
    };
    // The digit check above is what lets the lambda subtract '0' from each character.
    int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is checked before it indexes days. The last term adds 1 for a leap February:
    // 20240229 passes, 19000229 does not.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days[month - 1] + (month == 2 && leap))
        return set_null(out, ValueFault::bad_date);
    // Copied from the digits, not from the ints, so leading zeros stay: "20240305" gives
    // "2024-03-05".
    out->text.assign(t.substr(0, 4));
    out->text += '-';
    out->text.append(t.substr(4, 2));
    out->text += '-';
    out->text.append(t.substr(6, 2));
    out->null = false;
}

void logical_value(std::string_view bytes, ImportValue* out) {
    out->fault = ValueFault::none;
    out->is_integer = false;
    // Only the first byte decides, and an empty field counts as a blank.
    char c = bytes.empty() ? ' ' : bytes[0];
    switch (c) {
    case 'T': case 't': case 'Y': case 'y': out->logical = true; out->null = false; return;
    case 'F': case 'f': case 'N': case 'n': out->logical = false; out->null = false; return;
    case ' ': case '?': case '\0': return set_null(out, ValueFault::none);
    default: return set_null(out, ValueFault::bad_logical);
    }
}
