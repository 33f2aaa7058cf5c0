// The one rule by which the engine makes a record's key from a key expression: the build,
// the key of the current record, insertion and the length check at open all call it, so
// that a built key and an inserted key of one record are the same bytes.
//
// A key expression is planned once, over the current table's fields: each part's field is
// looked up by name and its length taken from the field's width, never from a record's
// text, so the key length is the same for every record and equals the sum of the parts:
//   NAME     the field's text at its full width (numeric fields through NUMKEY)
//   @NNAME   the first N characters of that text (N one digit from 1 to the field's width)
//   #X       what key_hook appends, cut or padded to the length key_hook gives
// A field's text counts to the field's full width, the bytes from its first NUL on taken
// as blanks (files other programs wrote may hold NULs). An expression the table cannot
// make keys of as written is refused with its reason, never read some other way. The
// checker (verify.cpp) keeps a rule of its own, written to agree with this one.
#pragma once

#include "ntx/ntx.h"

struct Key_plan_part {
    int kind;       // KEY_PART_* (keyexpr.h)
    int field;      // index into the table's fields; -1 for a '#' part
    int length;     // bytes the part adds to the key
    const char* name;  // the hook's name for a '#' part (inside parts)
};

struct Key_plan {
    char** parts;          // the expression split at '+'
    int nparts;
    Key_plan_part* part;   // nparts entries
    int length;            // the key length: the sum of the parts' lengths
    char* work;            // room for the widest field of the plan, and a NUL
};

// Plans expr over the current table's fields. Gives the plan, or null after a report that
// begins with who and names the expression and why: an empty part, an '@' without a digit
// 1-9 or with more characters than its field has, a name the table has no field of, a key
// of no bytes or over 194, an expression over 256 characters; or no memory.
Key_plan* key_plan_make(const char* who, const char* expr);
// Writes the current record's key into out: exactly plan->length bytes, then a NUL.
void key_plan_key(const Key_plan* plan, char* out);
// Frees the plan and nulls the variable (a null plan is fine).
void key_plan_free(Key_plan** plan);
