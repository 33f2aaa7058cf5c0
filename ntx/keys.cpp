// Index keys: the key of the current record (Ntxkey) and the key scope test (Ntxscope).
//
// The key is made by the one key rule (keyrule.h) from the plan the entry made at open, so
// navigation, insertion and the build make the same bytes for a record; its length is the
// header's key_size, which the open checked against the plan.

#include <cstring>

#include "ntx/keyrule.h"
#include "ntx/pageio.h"
#include "toolkit/toolkit.h"

char* Ntxkey(void) {
    if (Cur_obl == nullptr || Cur_obl->ntx_cur == nullptr) return nullptr;
    Ntobl* e = Cur_obl->ntx_cur;
    if (e->fd <= 0 || e->keybuf == nullptr || e->plan == nullptr) return nullptr;
    key_plan_key(e->plan, e->keybuf);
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
