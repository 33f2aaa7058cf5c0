// Planning a key expression and making the current record's key from the plan (see
// keyrule.h for the rule).

#include "ntx/keyrule.h"

#include <cstdio>
#include <cstring>

#include "ntx/keyexpr.h"
#include "toolkit/toolkit.h"

// Longest expression a header holds, and longest key the build makes a sound tree of.
static const size_t max_expr_length = 256;
static const int max_key_size = 194;

// Runs the hook once for its return value alone, dropping whatever text it hands over; zero or a
// negative result means the part adds no bytes. The length found here is fixed in the plan, and
// key_plan_key later fits the hook's text to it.
static int hook_length(const char* name) {
    char* text = nullptr;
    int n = key_hook(name, &text);
    STRFREE(&text);
    return n > 0 ? n : 0;
}

// Reports why expr was refused: "who - Ключевое выражение 'expr': why".
static void refuse(const char* who, const char* expr, const char* why) {
    char text[1200];
    std::snprintf(text, sizeof text, "%.40s - Ключевое выражение '%.300s': %.400s", who, expr, why);
    SysError(text, 1);
}

Key_plan* key_plan_make(const char* who, const char* expr) {
    // Without a current table there are no fields to plan over: this is the one null result that
    // comes without a report.
    if (Cur_db == nullptr) return nullptr;
    if (expr == nullptr) expr = "";
    if (std::strlen(expr) > max_expr_length) {
        refuse(who, expr, "длиннее 256 символов");
        return nullptr;
    }
    // The plan has to start zeroed: length is summed up with += below, and key_plan_free may run
    // on a plan whose later members were never set.
    Key_plan* plan = static_cast<Key_plan*>(mem_calloc(sizeof(Key_plan)));
    if (plan == nullptr) {
        SysError("Key_plan:", 8);
        return nullptr;
    }
    int n = STRSPLIT(expr, &plan->parts, '+');
    plan->nparts = n > 0 ? n : 0;
    // One entry more than needed, so that an expression without parts still asks for memory and
    // reaches its own refusal below.
    plan->part = static_cast<Key_plan_part*>(mem_calloc(sizeof(Key_plan_part) * static_cast<size_t>(plan->nparts + 1)));
    if (plan->part == nullptr || (n > 0 && plan->parts == nullptr)) {
        SysError("Key_plan:", 8);
        key_plan_free(&plan);
        return nullptr;
    }
    // STRSPLIT gives no piece after a final separator: an expression ending in '+' has an
    // empty part all the same.
    const size_t expr_length = std::strlen(expr);
    const bool empty_end = expr_length > 0 && expr[expr_length - 1] == '+';
    // Follows the field's width, not the part's length, because key_plan_key lays out the whole
    // field before cutting it: '@3NAME' over a field of 30 needs 30 bytes of work and a NUL.
    int widest = 0;
    char why[400];
    for (int p = 0; p < plan->nparts; ++p) {
        // STRSPLIT's pieces are read from index 1, so part p has its text in parts[p + 1]. The
        // name set below points into that text, which therefore has to live as long as the plan.
        const char* text = plan->parts[p + 1] != nullptr ? plan->parts[p + 1] : "";
        Key_plan_part& part = plan->part[p];
        part.kind = key_part_kind(text);
        part.name = key_part_name(text);
        part.field = -1;
        if (text[0] == '\0') {
            refuse(who, expr, "пустая часть (знак + в начале, в конце или два подряд)");
            key_plan_free(&plan);
            return nullptr;
        }
        if (part.kind == KEY_PART_HOOK) {
            part.length = hook_length(part.name);
        } else {
            // A prefix of 0 stands for both '@0NAME' and '@NAME', so one test refuses the two.
            if (part.kind == KEY_PART_PREFIX && key_part_prefix(text) == 0) {
                std::snprintf(why, sizeof why, "в части '%.200s' после @ нужна цифра от 1 до 9", text);
                refuse(who, expr, why);
                key_plan_free(&plan);
                return nullptr;
            }
            part.field = dbf_field_by_name(part.name) - 1;
            if (part.field < 0) {
                std::snprintf(why, sizeof why, "в таблице нет поля %.200s", part.name);
                refuse(who, expr, why);
                key_plan_free(&plan);
                return nullptr;
            }
            const int width = Cur_db->fields[part.field].len;
            if (width > widest) widest = width;
            part.length = part.kind == KEY_PART_PREFIX ? key_part_prefix(text) : width;
            // Only an '@' part can fail here, a plain field's length being its width: '@9CODE'
            // over a field of 5 is refused.
            if (part.length > width) {
                std::snprintf(why, sizeof why, "в части '%.200s' %d знаков, а в поле %s их %d", text, part.length,
                              Cur_db->fields[part.field].name, width);
                refuse(who, expr, why);
                key_plan_free(&plan);
                return nullptr;
            }
        }
        plan->length += part.length;
    }
    if (plan->nparts == 0 || empty_end) {
        refuse(who, expr, plan->nparts == 0 ? "пустое" : "пустая часть (знак + в начале, в конце или два подряд)");
        key_plan_free(&plan);
        return nullptr;
    }
    // Tested on the finished sum: 194 passes and 195 does not. A sum of 0 comes from an expression
    // made only of '#' parts for which the hook gives no length.
    if (plan->length < 1 || plan->length > max_key_size) {
        if (plan->length < 1) std::snprintf(why, sizeof why, "не даёт ключа (длина 0)");
        else std::snprintf(why, sizeof why, "длина ключа %d больше допустимой (194)", plan->length);
        refuse(who, expr, why);
        key_plan_free(&plan);
        return nullptr;
    }
    plan->work = static_cast<char*>(mem_alloc(static_cast<size_t>(widest) + 1));
    if (plan->work == nullptr) {
        SysError("Key_plan:", 8);
        key_plan_free(&plan);
        return nullptr;
    }
    return plan;
}

// A trial run of the planning: the reasons for refusal are those key_plan_make reports, and the
// plan itself is thrown away.
int Ntx_expr_check(const char* who, const char* expr) {
    Key_plan* plan = key_plan_make(who, expr);
    if (plan == nullptr) return -1;
    key_plan_free(&plan);
    return 0;
}

// The table the plan was made over must be current, since parts hold only field indexes. With CODE
// 5 wide holding 'AB' and NAME holding 'Smith', 'CODE+@3NAME' gives 'AB   Smi', 8 bytes. Each call
// overwrites plan->work, const or not.
void key_plan_key(const Key_plan* plan, char* out) {
    int pos = 0;
    for (int p = 0; p < plan->nparts; ++p) {
        const Key_plan_part& part = plan->part[p];
        const char* text = "";
        int have = 0;
        char* hook_text = nullptr;
        if (part.kind == KEY_PART_HOOK) {
            key_hook(part.name, &hook_text);
            if (hook_text != nullptr) {
                text = hook_text;
                have = static_cast<int>(std::strlen(hook_text));
            }
        } else {
            const Field* f = &Cur_db->fields[part.field];
            // The full width: the value holds the record's bytes, and from its first NUL on
            // they count as blanks.
            const char* value = f->value != nullptr ? f->value : "";
            have = f->len;
            int i = 0;
            for (; i < have && value[i] != '\0'; ++i) plan->work[i] = value[i];
            std::memset(plan->work + i, ' ', static_cast<size_t>(have - i));
            plan->work[have] = '\0';
            // Done on the full width, before the cut below, so an '@' part of a numeric field
            // takes the first characters of the converted text.
            if (f->type == 'N') NUMKEY(plan->work);
            text = plan->work;
        }
        // Planning keeps a field part no longer than its field, so padding can only fall to a hook
        // text shorter than its planned length.
        const int copy = have < part.length ? have : part.length;
        std::memcpy(out + pos, text, static_cast<size_t>(copy));
        std::memset(out + pos + copy, ' ', static_cast<size_t>(part.length - copy));
        pos += part.length;
        STRFREE(&hook_text);
    }
    out[pos] = '\0';
}

void key_plan_free(Key_plan** plan) {
    Key_plan* p = *plan;
    if (p == nullptr) return;
    M_FREE(&p->parts);
    mem_free(p->part);
    mem_free(p->work);
    mem_free(p);
    *plan = nullptr;
}
