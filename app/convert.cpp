// Field value conversion (see convert.h).
//
// WINTODOS maps every Windows-1251 character that CP866 also has to its CP866 byte: the
// Russian letters, Ё ё Є є Ї ї Ў ў, the numero sign and the few signs both pages share
// (degree, middle dot, currency sign, no-break space). Ukrainian І and і, which CP866
// lacks, become the Latin I and i that look the same; every other byte is left as it is.

#include "app/convert.h"

#include <cstring>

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

char* NUMLAYOUT(char** value, int width, int decimals) {
    if (!*value) STRCPY(value, "");
    if (!*value) return *value;
    if (decimals < 0) decimals = 0;
    ALLTRIM(*value);
    // A zero and a database null are both stored as blanks.
    if (EMPTY(*value)) return STRSIM(value, static_cast<short>(width), ' ');

    char* whole = nullptr;
    char* fraction = nullptr;
    SUBSTRTO(*value, &whole, 1, '.');
    if (decimals != 0) {
        // The fraction is cut or filled with zeros to the decimals; it is never rounded.
        const char* point = std::strchr(*value, '.');
        int after_point = point ? static_cast<int>(point - *value) + 2 : static_cast<int>(std::strlen(*value)) + 1;
        SUBSTR(*value, &fraction, after_point, 0);
        PADR(&fraction, decimals, '0');
        STRSET(value, whole ? whole : "", ".", fraction ? fraction : "", nullptr);
    } else {
        STRCPY(value, whole);
    }
    if (*value) {
        ALLTRIM(*value);
        PADL(value, width, ' ');
    }
    STRFREEN(&whole, &fraction, nullptr);
    return *value;
}

int fit_number(char** value, int length) {
    if (!*value || static_cast<int>(std::strlen(*value)) <= length) return 0;
    STRSIM(value, static_cast<short>(length), '*');
    return 1;
}
