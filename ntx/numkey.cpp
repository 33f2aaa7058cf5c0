// NUMKEY: the key text of a numeric field's text.
//
// The text keeps its length: trailing blanks are dropped, the rest moves to the right end,
// and every blank, including the places freed on the left, becomes '0'. A right-aligned
// field of non-negative numbers then sorts by value when compared as bytes.

#include <cstring>

#include "ntx/ntx.h"

char* NUMKEY(char* text) {
    if (text == nullptr) return nullptr;
    const int n = static_cast<int>(std::strlen(text));
    int j = n - 1;
    while (j > 0 && text[j] == ' ') --j;
    // j never passes i, so text[j] is read before position j is written.
    for (int i = n - 1; i >= 0; --i, --j) text[i] = (j < 0 || text[j] == ' ') ? '0' : text[j];
    return text;
}
