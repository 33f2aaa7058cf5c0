// Index keys: the key of the current record (Ntxkey) and the key scope test (Ntxscope).
//
// A key is the concatenation of the expression's parts: a field name gives the field's
// text (numeric fields right-aligned and filled with '0' by NUMKEY, so that they sort by
// value), an '@N' part the first N characters of that text, a '#' part what key_hook
// appends. Navigation, insertion and the build make the same bytes for a record. The key
// is always exactly key_size bytes: shorter results are blank-padded, longer ones cut, so
// a key never runs past its buffer whatever the expression and the fields say.

#include "ntx/keys.h"

#include <cstring>

#include "ntx/keyexpr.h"
#include "ntx/pageio.h"
#include "toolkit/toolkit.h"

static const Field* field_named(const char* name) {
    if (Cur_db == nullptr || Cur_db->fields == nullptr) return nullptr;
    for (int i = 0; i < Cur_db->nfields; ++i) {
        char fname[12];
        std::memcpy(fname, Cur_db->fields[i].name, 11);
        fname[11] = '\0';
        if (STRCOMP(fname, name) == 0) return &Cur_db->fields[i];
    }
    return nullptr;
}

int ntx_parts_length(char** parts) {
    int total = 0;
    int n = M_COUNT(parts);
    for (int i = 1; i <= n; ++i) {
        const char* part = parts[i];
        switch (key_part_kind(part)) {
        case KEY_PART_HOOK: total += key_part_length(part); break;
        case KEY_PART_PREFIX: total += key_part_prefix(part); break;
        default: {
            // A name that is no field adds nothing, as it adds nothing in the build.
            const Field* f = field_named(key_part_name(part));
            if (f != nullptr) total += f->len;
        }
        }
    }
    return total;
}

// Appends up to n bytes of text (stopping at its NUL) to out[*pos], never beyond size.
static void put_text(char* out, int* pos, int size, const char* text, int n) {
    for (int i = 0; i < n && text[i] != '\0' && *pos < size; ++i) out[(*pos)++] = text[i];
}

static void put_blanks(char* out, int* pos, int size, int n) {
    for (int i = 0; i < n && *pos < size; ++i) out[(*pos)++] = ' ';
}

void ntx_make_key(const Ntobl* e, char* out) {
    int size = ntx_key_size(e);
    int pos = 0;
    int n = M_COUNT(e->parts);
    for (int i = 1; i <= n && pos < size; ++i) {
        const char* part = e->parts[i];
        int kind = key_part_kind(part);
        if (kind == KEY_PART_HOOK) {
            char* text = nullptr;
            key_hook(key_part_name(part), &text);
            if (text != nullptr) put_text(out, &pos, size, text, size);
            STRFREE(&text);
            continue;
        }
        // Unknown names still go to Getfld, which reports them; they add nothing.
        const char* name = key_part_name(part);
        bool known = field_named(name) != nullptr;
        const char* value = Getfld(name, 0);
        if (!known) continue;
        if (value == nullptr) value = "";
        // The field's text at its full length, as the record holds it; numeric fields
        // through NUMKEY, which the build applies to '@' parts too, so that built and
        // inserted keys of one record are the same bytes.
        char text[NTX_PAGE];
        int len = Fld_len < NTX_PAGE ? Fld_len : NTX_PAGE - 1;
        int have = 0;
        while (have < len && value[have] != '\0') {
            text[have] = value[have];
            ++have;
        }
        std::memset(text + have, ' ', static_cast<size_t>(len - have));
        text[len] = '\0';
        if (Fld_type == 'N') NUMKEY(text);
        int want = kind == KEY_PART_PREFIX ? key_part_prefix(part) : len;
        int start = pos;
        put_text(out, &pos, size, text, want);
        put_blanks(out, &pos, size, want - (pos - start));
    }
    put_blanks(out, &pos, size, size - pos);
    out[size] = '\0';
}

char* Ntxkey(void) {
    if (Cur_obl == nullptr || Cur_obl->ntx_cur == nullptr) return nullptr;
    Ntobl* e = Cur_obl->ntx_cur;
    if (e->fd <= 0 || e->keybuf == nullptr) return nullptr;
    ntx_make_key(e, e->keybuf);
    return e->keybuf;
}

// Compares a scope bound with the key over the bound's length. A bound longer than the key
// compares as the key followed by nothing: equal over the key's bytes means the bound is
// the greater.
static int bound_cmp(const char* bound, const unsigned char* key, int key_size) {
    size_t n = std::strlen(bound);
    size_t k = static_cast<size_t>(key_size);
    int c = std::memcmp(bound, key, n < k ? n : k);
    if (c == 0 && n > k) return 1;
    return c;
}

int Ntxscope(const unsigned char* key) {
    if (Cur_db == nullptr || Cur_db->scope_on == nullptr) return 1;
    Ntobl* e = Cur_obl != nullptr ? Cur_obl->ntx_cur : nullptr;
    int key_size = (e != nullptr && e->fd > 0) ? ntx_key_size(e) : static_cast<int>(std::strlen(reinterpret_cast<const char*>(key)));
    const char* lo = Cur_db->scope_lo != nullptr ? Cur_db->scope_lo : "";
    int c1 = bound_cmp(lo, key, key_size);
    if (Cur_db->scope_hi == nullptr) return c1 == 0 ? 1 : 0;
    int c2 = bound_cmp(Cur_db->scope_hi, key, key_size);
    return (c1 > 0 || c2 < 0) ? 0 : 1;
}
