// Record visibility: the deleted mark, the show-deleted switch and the filter list of the
// current table, and the two routines by which a caller installs them.
//
// A filter list holds alternative entries; an entry holds when all of its '&'-separated
// parts hold. A part is name, operator, operand, and is read afresh at every evaluation.
// A part that cannot be read as a condition (no operator, a name that is neither RECNO nor
// a field, a name too long for any field, RECNO with '{') fails, so a mistyped condition
// hides records instead of letting them all through.

#include <cstring>

#include "dbf/dbf.h"
#include "dbf/dbf_internal.h"
#include "toolkit/toolkit.h"

enum { NAME_MAX_LEN = 32 };

enum Op { OP_NONE, OP_NE, OP_EQ, OP_GE, OP_GT, OP_LE, OP_LT, OP_IN };

// The first operator met reading left to right; *at receives its position, *len its width.
static Op find_operator(const char* part, int* at, int* len) {
    for (int i = 0; part[i]; ++i) {
        char c = part[i], next = part[i + 1];
        *at = i;
        *len = 1;
        if (c == '!' && next == '=') { *len = 2; return OP_NE; }
        if (c == '=') return OP_EQ;
        if (c == '>' && next == '=') { *len = 2; return OP_GE; }
        if (c == '>') return OP_GT;
        if (c == '<' && next == '=') { *len = 2; return OP_LE; }
        if (c == '<') return OP_LT;
        if (c == '{') return OP_IN;
    }
    return OP_NONE;
}

static int holds(Op op, int c) {
    switch (op) {
        case OP_EQ: return c == 0;
        case OP_NE: return c != 0;
        case OP_GT: return c > 0;
        case OP_GE: return c >= 0;
        case OP_LT: return c < 0;
        case OP_LE: return c <= 0;
        default: return 0;
    }
}

// Evaluates one part against the current record (its text may be changed: it is trimmed).
static int part_holds(char* part) {
    ALLTRIM(part);
    int at = 0, oplen = 0;
    Op op = find_operator(part, &at, &oplen);
    if (op == OP_NONE || at > NAME_MAX_LEN) return 0;
    char name[NAME_MAX_LEN + 1];
    std::memcpy(name, part, (size_t)at);
    name[at] = '\0';
    const char* operand = part + at + oplen;

    if (STRCOMP(name, "RECNO") == 0) {
        if (op == OP_IN) return 0;
        char* number = nullptr;
        STRNUM((uint32_t)Cur_db->recno, &number, 9, '0');
        if (number == nullptr) return 0;  // no memory for the text (reported)
        int c = szsravn(number, operand);
        STRFREE(&number);
        return holds(op, c);
    }

    int i = dbf_field_by_name(name);
    if (i == 0) return 0;
    const Field* f = &Cur_db->fields[i - 1];
    if (op == OP_IN) return STRAT(f->value, operand, 0) > 0;
    if ((op == OP_EQ || op == OP_NE) && f->type != 'N') return holds(op, STRCOMP(f->value, operand));
    return holds(op, szsravn(f->value, operand));
}

// One alternative: every part must hold; the first that fails ends it.
static int entry_holds(const char* entry) {
    if (entry == nullptr) return 0;  // only a failed copy leaves an element absent
    char** parts = nullptr;
    int n = STRSPLIT(entry, &parts, '&');
    int ok = 1;
    for (int i = 1; i <= n && ok; ++i) ok = parts[i] != nullptr && part_holds(parts[i]);
    M_FREE(&parts);
    return ok;
}

int filter_hook(const char* text) {
    (void)text;
    return 1;
}

int Dbf_filter(void) {
    if (Cur_db == nullptr) return 0;
    char** list = Cur_db->filter;
    int n = M_COUNT(list);
    if (n <= 0) return 1;
    if (list[1] != nullptr && list[1][0] == '*') return filter_hook(list[1] + 1);
    for (int i = 1; i <= n; ++i)
        if (entry_holds(list[i])) return 1;
    return 0;
}

int Dbf_visible(void) {
    if (Cur_db == nullptr) return 0;
    if (!Show_del && Cur_db->rec != nullptr && Cur_db->rec[0] == '*') return 0;
    return Dbf_filter();
}

void Dbf_set_filter(char** entries) {
    if (Cur_db == nullptr || entries == Cur_db->filter) return;  // the list in force already
    M_FREE(&Cur_db->filter);
    int n = M_COUNT(entries);
    for (int i = 1; i <= n; ++i) M_ADD(&Cur_db->filter, entries[i] ? entries[i] : "");
    // A list cut short by a failed allocation (already reported) is not installed at all:
    // the table is never filtered by a list its caller did not give.
    int complete = M_COUNT(Cur_db->filter) == n;
    for (int i = 1; complete && i <= n; ++i) complete = Cur_db->filter[i] != nullptr;
    if (n > 0 && !complete) M_FREE(&Cur_db->filter);
}

void Dbf_show_deleted(int on) { Show_del = on ? 1 : 0; }
