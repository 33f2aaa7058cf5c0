// Key expression parts and the key hook (see keyexpr.h for the syntax).
//
// The hook is the one place an application would add computed key parts; this system's
// hook makes none, so a '#' part adds nothing to a key or to its length.
#include "ntx/keyexpr.h"

#include "ntx/ntx.h"
#include "toolkit/toolkit.h"

int key_hook(const char* name, char** text) {
    (void)name;
    (void)text;
    return 0;
}

int key_part_kind(const char* part) {
    if (part == nullptr) return KEY_PART_FIELD;
    if (part[0] == '#') return KEY_PART_HOOK;
    if (part[0] == '@') return KEY_PART_PREFIX;
    return KEY_PART_FIELD;
}

const char* key_part_name(const char* part) {
    if (part == nullptr) return "";
    switch (key_part_kind(part)) {
    case KEY_PART_HOOK: return part + 1;
    case KEY_PART_PREFIX: return part[1] != '\0' ? part + 2 : part + 1;
    default: return part;
    }
}

int key_part_prefix(const char* part) {
    if (key_part_kind(part) != KEY_PART_PREFIX) return 0;
    char c = part[1];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}
