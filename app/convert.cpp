// Field value conversion (see convert.h).
//
// WINTODOS maps every Windows-1251 character that CP866 also has to its CP866 byte: the
// Russian letters, Ё ё Є є Ї ї Ў ў, the numero sign and the few signs both pages share
// (degree, middle dot, currency sign, no-break space). Ukrainian І and і, which CP866
// lacks, become the Latin I and i that look the same; every other byte is left as it is.

#include "app/convert.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "toolkit/toolkit.h"

namespace {

struct Win1251ToCp866 {
    unsigned char map[256];
    constexpr Win1251ToCp866() : map() {
        for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b);
        for (int b = 0xC0; b <= 0xEF; ++b) map[b] = static_cast<unsigned char>(b - 0x40);  // А..п
        for (int b = 0xF0; b <= 0xFF; ++b) map[b] = static_cast<unsigned char>(b - 0x10);  // р..я
        map[0xA8] = 0xF0;  // Ё
        map[0xB8] = 0xF1;  // ё
        map[0xAA] = 0xF2;  // Є
        map[0xBA] = 0xF3;  // є
        map[0xAF] = 0xF4;  // Ї
        map[0xBF] = 0xF5;  // ї
        map[0xA1] = 0xF6;  // Ў
        map[0xA2] = 0xF7;  // ў
        map[0xB0] = 0xF8;  // degree sign
        map[0xB7] = 0xFA;  // middle dot
        map[0xB9] = 0xFC;  // numero sign
        map[0xA4] = 0xFD;  // currency sign
        map[0xA0] = 0xFF;  // no-break space
        map[0xB2] = 'I';   // І
        map[0xB3] = 'i';   // і
    }
};

constexpr Win1251ToCp866 kToCp866;

}  // namespace

char* WINTODOS(char* text) {
    if (!text) return text;
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) *p = kToCp866.map[*p];
    return text;
}

// The layout is built in one pass in a scratch buffer and written back with one resize:
// it runs for every numeric field of every row. The steps, and so the result, are those of
// the layout by the toolkit's texts: trim (ALLTRIM); an EMPTY value becomes width blanks;
// otherwise the text before the first point, then, when there are decimals, the point and
// the text after it cut or filled with '0' to exactly that many characters (never
// rounded); trim again; right-align in width with blanks, never cutting.
char* NUMLAYOUT(char** value, int width, int decimals) {
    if (!*value) STRCPY(value, "");
    if (!*value) return *value;
    if (decimals < 0) decimals = 0;
    if (width < 0) width = 0;
    ALLTRIM(*value);
    // A zero and a database null are both stored as blanks.
    if (EMPTY(*value)) return STRSIM(value, static_cast<short>(width), ' ');

    const char* text = *value;
    size_t length = std::strlen(text);
    const char* point = static_cast<const char*>(std::memchr(text, '.', length));
    size_t whole = point ? static_cast<size_t>(point - text) : length;

    thread_local std::string laid_out;
    laid_out.assign(text, whole);
    if (decimals != 0) {
        laid_out += '.';
        size_t fraction = point ? length - whole - 1 : 0;
        size_t taken = std::min(fraction, static_cast<size_t>(decimals));
        if (taken) laid_out.append(point + 1, taken);
        laid_out.append(static_cast<size_t>(decimals) - taken, '0');
    }
    // The second trim: only trailing blanks, carriage returns and line feeds can be left
    // (from the fraction); leading blanks went with the first.
    while (!laid_out.empty() && (laid_out.back() == ' ' || laid_out.back() == '\r' || laid_out.back() == '\n'))
        laid_out.pop_back();
    size_t pad = laid_out.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - laid_out.size() : 0;
    if (!STRSIM(value, static_cast<short>(pad + laid_out.size()), ' ')) return *value;
    std::memcpy(*value + pad, laid_out.data(), laid_out.size());
    return *value;
}

int fit_number(char** value, int length) {
    if (!*value || static_cast<int>(std::strlen(*value)) <= length) return 0;
    STRSIM(value, static_cast<short>(length), '*');
    return 1;
}
