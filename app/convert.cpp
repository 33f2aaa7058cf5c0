// Field value conversion (see convert.h).
//
// WINTODOS is the toolkit's Windows-1251 to CP866 conversion (toolkit/codepage.cpp): every
// character CP866 also has lands on itself, and each of the others on a stand-in of one
// byte (Ґ as Г, І as the Latin I, quotes as '"', dashes as '-'), never on a letter it is not.

#include "app/convert.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "toolkit/codepage.h"
#include "toolkit/toolkit.h"

namespace {

// ALLTRIM's view of the n bytes at value: trailing blanks, carriage returns and line
// feeds, then leading blanks, cut off.
void trim(const char* value, size_t n, const char** begin, const char** end) {
    const char* b = value ? value : "";
    const char* e = b + (value ? n : 0);
    while (e > b && (e[-1] == ' ' || e[-1] == '\r' || e[-1] == '\n')) --e;
    while (b < e && *b == ' ') ++b;
    *begin = b;
    *end = e;
}

// EMPTY: only blanks, zeros and points, or nothing.
bool empty_number(const char* begin, const char* end) {
    for (const char* c = begin; c < end; ++c)
        if (*c != ' ' && *c != '0' && *c != '.') return false;
    return true;
}

}  // namespace

char* WINTODOS(char* text) {
    cp866_from_cp1251_in_place(text);
    return text;
}

namespace {

// Set by measure_layout beside the notes: the value is not a plain decimal number.
constexpr unsigned kNotPlain = 0x100;

// The first layout of a trimmed value, measured before a byte of it is written, so that it
// can go straight into a field that it fits: the layout is pad blanks, the whole part
// [begin, whole_end), then, when there are decimals, the point and taken digits from the
// fraction filled with '0' to decimals (never rounded). A blank layout is width blanks.
struct Layout {
    const char* begin;
    const char* whole_end;
    const char* point;  // null when the value has none
    size_t taken;       // digits kept after the point
    size_t decimals;
    size_t pad;
    size_t size;        // the bytes the layout takes
    bool blank;
    unsigned notes;     // LayoutNote bits, and kNotPlain
};

// Measures the layout of the trimmed value from begin to end in one pass: it runs for every
// numeric field of every row. The steps, and so the result, are those of the layout by the
// toolkit's texts: trim (ALLTRIM); an EMPTY value becomes width blanks; otherwise the text
// before the first point, then, when there are decimals, the point and the text after it
// cut or filled with '0' to exactly that many characters (never rounded); trim again;
// right-align in width with blanks, never cutting. The pass that finds the point also
// tells whether the value is a plain decimal number (kNotPlain when it is not); only such
// a value can leave anything for the second trim (layout_number). Strict, as a field's
// value is measured, only a plain decimal number with a digit is a number: anything else,
// "." and "-" among them, is kNotPlain with nothing measured, and only such a number that
// is all zeros is blanks.
// Strict is a parameter of the template, as the layout runs for every numeric value of
// every row and a field's layout needs none of the other's tests.
template <bool strict>
Layout measure_layout(const char* begin, const char* end, int width, int decimals) {
    Layout l{};
    size_t w = width < 0 ? 0 : static_cast<size_t>(width);
    l.decimals = decimals < 0 ? 0 : static_cast<size_t>(decimals);
    auto blank = [&](unsigned notes) {
        l.blank = true;
        l.size = w;
        l.notes = notes;
        return l;
    };
    // A zero and a database null are both stored as blanks.
    if constexpr (!strict)
        if (empty_number(begin, end)) return blank(begin < end ? static_cast<unsigned>(kZeroAsBlanks) : 0u);
    if (begin == end) return blank(0);
    bool digit = false, plain = true;
    const char* first = begin + (*begin == '-');
    for (const char* c = first; c < end; ++c) {
        if (*c >= '0' && *c <= '9') digit = true;
        else if (*c == '.' && !l.point) l.point = c;
        else plain = false;
    }
    if constexpr (strict) {
        // Only a plain decimal number is laid out; "." or "-" is none, and no zero. Most
        // numbers begin with a digit other than 0, which settles that they are no zero.
        if (!plain || !digit) {
            l.notes = kNotPlain;
            return l;
        }
        if ((*first < '1' || *first > '9') && empty_number(first, end)) return blank(kZeroAsBlanks);
    }
    l.notes = plain && digit ? 0 : kNotPlain;
    l.begin = begin;
    l.whole_end = l.point ? l.point : end;
    size_t laid_out = static_cast<size_t>(l.whole_end - begin) + (l.decimals ? l.decimals + 1 : 0);
    l.pad = laid_out < w ? w - laid_out : 0;
    l.size = l.pad + laid_out;
    size_t fraction = l.point ? static_cast<size_t>(end - l.point - 1) : 0;
    l.taken = fraction < l.decimals ? fraction : l.decimals;
    for (size_t k = l.taken; k < fraction; ++k)
        if (l.point[1 + k] >= '1' && l.point[1 + k] <= '9') l.notes |= kFractionCut;
    return l;
}

// Writes the layout's size bytes at out.
void write_layout(const Layout& l, char* out) {
    if (l.blank) {
        std::memset(out, ' ', l.size);
        return;
    }
    std::memset(out, ' ', l.pad);
    out += l.pad;
    size_t whole = static_cast<size_t>(l.whole_end - l.begin);
    std::memcpy(out, l.begin, whole);
    out += whole;
    if (l.decimals == 0) return;
    *out++ = '.';
    if (l.taken) std::memcpy(out, l.point + 1, l.taken);
    std::memset(out + l.taken, '0', l.decimals - l.taken);
}

}  // namespace

unsigned layout_number(const char* value, int width, int decimals, std::string& out) {
    const char *begin, *end;
    trim(value, value ? std::strlen(value) : 0, &begin, &end);
    Layout l = measure_layout<false>(begin, end, width, decimals);
    out.resize(l.size);
    write_layout(l, out.data());
    if (!(l.notes & kNotPlain)) return l.notes;
    // The second trim: only trailing blanks, carriage returns and line feeds from inside
    // the fraction or the integer part (a value beginning with a line feed) can be left,
    // and only in a value that is no plain number. Removing them shortens the text, so the
    // padding is redone.
    size_t last = out.find_last_not_of(" \r\n");
    size_t kept = last == std::string::npos ? 0 : last + 1;
    if (kept != out.size()) {
        std::string text = kept > l.pad ? out.substr(l.pad, kept - l.pad) : std::string();
        size_t w = width < 0 ? 0 : static_cast<size_t>(width);
        size_t fill = text.size() < w ? w - text.size() : 0;
        out.assign(fill, ' ');
        out += text;
    }
    return l.notes & ~kNotPlain;
}

unsigned not_a_number(int length, char* out, size_t* made, unsigned notes) {
    size_t room = length < 0 ? 0 : static_cast<size_t>(length);
    std::memset(out, '*', room);
    *made = room;
    return notes;
}

unsigned number_field(const char* value, size_t n, int width, int decimals, int length, char* out, size_t* made) {
    const char *begin, *end;
    trim(value, n, &begin, &end);
    Layout l = measure_layout<true>(begin, end, width, decimals);
    size_t room = length < 0 ? 0 : static_cast<size_t>(length);
    // A value stored as '*' is that change alone: none of what its layout would have cut.
    unsigned notes = l.notes & kNotPlain ? static_cast<unsigned>(kNotNumber)
                     : l.size > room     ? static_cast<unsigned>(kUnfit)
                                         : l.notes;
    if (notes & (kUnfit | kNotNumber)) return not_a_number(length, out, made, notes);
    write_layout(l, out);
    *made = l.size;
    return notes;
}

unsigned number_field(const char* value, int width, int decimals, int length, std::string& out) {
    out.resize(length < 0 ? 0 : static_cast<size_t>(length));
    size_t made = 0;
    unsigned notes = number_field(value, value ? std::strlen(value) : 0, width, decimals, length, out.data(), &made);
    out.resize(made);
    return notes;
}

char* NUMLAYOUT(char** value, int width, int decimals) {
    thread_local std::string laid_out;
    layout_number(*value, width, decimals, laid_out);
    if (!STRSIM(value, static_cast<short>(laid_out.size()), ' ')) return *value;
    std::memcpy(*value, laid_out.data(), laid_out.size());
    return *value;
}

int fit_number(std::string& value, int length) {
    if (length < 0) length = 0;
    if (value.size() <= static_cast<size_t>(length)) return 0;
    value.assign(static_cast<size_t>(length), '*');
    return 1;
}

int fit_number(char** value, int length) {
    if (!*value || static_cast<int>(std::strlen(*value)) <= length) return 0;
    STRSIM(value, static_cast<short>(length), '*');
    return 1;
}
