// Key expressions: the text stored in an index header that says how a record's key is made.
//
// An expression is split at every '+' into parts, used as they stand (no trimming):
//   NAME      a field: contributes the field's text, its length is the field's length
//   @5NAME    the first N characters of the field (N one decimal digit): length N
//   #X        an application part made by key_hook: length what key_hook returns
// How a record's key and the key length follow from the parts is the key rule (keyrule.h).
#pragma once

enum Key_part_kind {
    KEY_PART_FIELD = 0,
    KEY_PART_PREFIX = 1,  // '@' + digit + field name
    KEY_PART_HOOK = 2,    // '#' + name
};

// Kind of a part; an empty or null part counts as a field part with an empty name.
int key_part_kind(const char* part);
// The field name a field or '@' part looks up (the text after '@' and its digit), or the
// name after '#' that key_hook receives.
const char* key_part_name(const char* part);
// N of an '@' part: its digit, 0 when the character after '@' is not a digit.
int key_part_prefix(const char* part);
