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

// ALLTRIM's view of a value: trailing blanks, carriage returns and line feeds, then
// leading blanks, cut off.
void trim(const char* value, const char** begin, const char** end) {
    const char* b = value ? value : "";
    const char* e = b + std::strlen(b);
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

// Set by lay_out beside the notes: the value is not a plain decimal number.
constexpr unsigned kNotPlain = 0x100;

// The layout of the trimmed value from begin to end, built in one pass: it runs for every
// numeric field of every row. The steps, and so the result, are those of the layout by the
// toolkit's texts: trim (ALLTRIM); an EMPTY value becomes width blanks; otherwise the text
// before the first point, then, when there are decimals, the point and the text after it
// cut or filled with '0' to exactly that many characters (never rounded); trim again;
// right-align in width with blanks, never cutting. The pass that finds the point also
// tells whether the value is a plain decimal number (kNotPlain when it is not).
unsigned lay_out(const char* begin, const char* end, int width, int decimals, std::string& out) {
    if (decimals < 0) decimals = 0;
    if (width < 0) width = 0;
    out.clear();
    // A zero and a database null are both stored as blanks.
    if (empty_number(begin, end)) {
        out.assign(static_cast<size_t>(width), ' ');
        return begin < end ? static_cast<unsigned>(kZeroAsBlanks) : 0u;
    }
    const char* point = nullptr;
    bool digit = false, plain = true;
    for (const char* c = begin + (*begin == '-'); c < end; ++c) {
        if (*c >= '0' && *c <= '9') digit = true;
        else if (*c == '.' && !point) point = c;
        else plain = false;
    }
    unsigned notes = plain && digit ? 0 : kNotPlain;
    const char* whole_end = point ? point : end;
    size_t laid_out = static_cast<size_t>(whole_end - begin) + (decimals ? static_cast<size_t>(decimals) + 1 : 0);
    size_t pad = laid_out < static_cast<size_t>(width) ? static_cast<size_t>(width) - laid_out : 0;
    out.append(pad, ' ');
    out.append(begin, whole_end);
    size_t fraction = point ? static_cast<size_t>(end - point - 1) : 0;
    size_t taken = std::min(fraction, static_cast<size_t>(decimals));
    if (decimals != 0) {
        out += '.';
        if (taken) out.append(point + 1, taken);
        out.append(static_cast<size_t>(decimals) - taken, '0');
    }
    for (size_t k = taken; k < fraction; ++k)
        if (point[1 + k] >= '1' && point[1 + k] <= '9') notes |= kFractionCut;
    if (!(notes & kNotPlain)) return notes;
    // The second trim: only trailing blanks, carriage returns and line feeds from inside
    // the fraction or the integer part (a value beginning with a line feed) can be left,
    // and only in a value that is no plain number. Removing them shortens the text, so the
    // padding is redone.
    size_t last = out.find_last_not_of(" \r\n");
    size_t kept = last == std::string::npos ? 0 : last + 1;
    if (kept != out.size()) {
        std::string text = kept > pad ? out.substr(pad, kept - pad) : std::string();
        size_t fill = text.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - text.size() : 0;
        out.assign(fill, ' ');
        out += text;
    }
    return notes;
}

}  // namespace

unsigned layout_number(const char* value, int width, int decimals, std::string& out) {
    const char *begin, *end;
    trim(value, &begin, &end);
    return lay_out(begin, end, width, decimals, out) & ~kNotPlain;
}

unsigned number_field(const char* value, int width, int decimals, int length, std::string& out) {
    const char *begin, *end;
    trim(value, &begin, &end);
    unsigned notes = lay_out(begin, end, width, decimals, out);
    if (notes & kNotPlain) {
        out.assign(static_cast<size_t>(std::max(length, 0)), '*');
        return kUnfit;
    }
    return fit_number(out, length) ? notes | kUnfit : notes;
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
