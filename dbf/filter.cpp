// Record visibility: the deleted mark, the show-deleted switch and the filter list of the
// current table, and the two routines by which a caller installs them.
//
// A filter list holds alternative entries; an entry holds when all of its '&'-separated
// parts hold. A part is name, operator, operand, and is read afresh at every evaluation.
// A part that cannot be read as a condition (no operator, a name that is neither RECNO nor
// a field, a name too long for any field, RECNO with '{', an operator followed by another
// such as "<>", a number comparison whose operand is not a number) fails, so a mistyped
// condition hides records instead of letting them all through; Dbf_filter_fault tells a
// caller which part that is before it installs the list.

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

// A part read as a condition: the operator, the name before it, the operand after it, and
// what the name is on the current table.
struct Part {
    Op op;
    const char* operand;
    int field;  // 1-based field number; 0 for RECNO
};

// The comparisons made on decimal numbers: RECNO always, a numeric field's = and !=, and
// the ordering operators on any field.
static int compares_numbers(const Part* p) {
    if (p->field == 0 || (p->op != OP_EQ && p->op != OP_NE)) return p->op != OP_IN;
    return Cur_db->fields[p->field - 1].type == 'N';
}

// Reads one trimmed part against the current table: 0 with *p filled when the evaluation
// can compute it, else the FILTER_ fault that stops it. The evaluation and the check for
// callers share this reading, so a part a caller was told is sound is evaluated as read.
static int read_part(const char* part, Part* p) {
    int at = 0, oplen = 0;
    p->op = find_operator(part, &at, &oplen);
    if (p->op == OP_NONE) return FILTER_NO_OPERATOR;
    if (at > NAME_MAX_LEN) return FILTER_UNKNOWN_NAME;
    char name[NAME_MAX_LEN + 1];
    std::memcpy(name, part, (size_t)at);
    name[at] = '\0';
    p->operand = part + at + oplen;
    // "<>", "=>", "==" and the like: the first operator would take the rest as its operand.
    char next = p->operand[0];
    if (p->op != OP_IN && (next == '<' || next == '>' || next == '='))
        return FILTER_UNKNOWN_OPERATOR;
    if (STRCOMP(name, "RECNO") == 0) {
        if (p->op == OP_IN) return FILTER_RECNO_CONTAINS;
        p->field = 0;
    } else {
        p->field = dbf_field_by_name(name);
        if (p->field == 0) return FILTER_UNKNOWN_NAME;
    }
    if (compares_numbers(p) && !sznumber(p->operand)) return FILTER_NOT_A_NUMBER;
    return 0;
}

// Evaluates one part against the current record (its text may be changed: it is trimmed).
static int part_holds(char* part) {
    ALLTRIM(part);
    Part p;
    if (read_part(part, &p) != 0) return 0;
    if (p.field == 0) {
        char* number = nullptr;
        STRNUM((uint32_t)Cur_db->recno, &number, 9, '0');
        if (number == nullptr) return 0;  // no memory for the text (reported)
        int c = szsravn(number, p.operand);
        STRFREE(&number);
        return holds(p.op, c);
    }
    const Field* f = &Cur_db->fields[p.field - 1];
    if (p.op == OP_IN) return STRAT(f->value, p.operand, 0) > 0;
    if (!compares_numbers(&p)) return holds(p.op, STRCOMP(f->value, p.operand));
    return holds(p.op, szsravn(f->value, p.operand));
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

int Dbf_filter_fault(const char* entry, int* part) {
    *part = 1;
    if (Cur_db == nullptr) return FILTER_UNKNOWN_NAME;
    char** parts = nullptr;
    int n = STRSPLIT(entry, &parts, '&');
    int fault = n > 0 ? 0 : FILTER_NO_OPERATOR;  // an empty entry would let every record through
    for (int i = 1; i <= n && fault == 0; ++i) {
        *part = i;
        if (parts[i] == nullptr) {
            fault = FILTER_NO_OPERATOR;  // only a failed copy (reported) leaves a part absent
            break;
        }
        ALLTRIM(parts[i]);
        Part p;
        fault = read_part(parts[i], &p);
    }
    M_FREE(&parts);
    return fault;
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
    WORKAREA_CHECKED("Dbf_set_filter");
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
