// Arbitrary filter lists (one entry a line) on a small table: evaluating them must never
// read outside memory, whatever the names, operators and operands.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "trevik.h"

static void quiet(const char*, int) {}

// Leaves the table open and current, so later inputs find Cur_obl set and reuse its four records.
static void make_table(void) {
    Dbf_creat("ffz", "NAME,,C,10;CITY,,C,6;SUM,,N,8,2;DT,,D;NOTE,,C,300");
    Dbfuse("ffz", nullptr, nullptr, 0);
    // The last row puts an exponent in the numeric field and letters in the date field.
    const char* rows[][5] = {
        {"SMITH", "KIEV", "    9.50", "20240105", "x"},
        {"smith", "LVOV", "  -10.00", "20231231", ""},
        {"", "", "", "", "a long note with {braces} & ampersands = signs"},
        {"\x8f\xa5\xe2\xe0", "\xf1\xf0", "1e5", "abc", "!="},
    };
    for (auto& row : rows) {
        Dbfblank();
        for (int i = 0; i < 5; ++i) Putfld("", i + 1, row[i]);
        Dbfappend();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SysError_set_display(quiet);
    if (Cur_obl == nullptr) make_table();
    if (size > 4000) return 0;
    std::string text((const char*)data, size);
    // Cuts the text at the first NUL; size still counts the bytes after it.
    text = text.c_str();
    char** list = nullptr;
    STRSPLIT(text.c_str(), &list, '\n');
    Dbf_set_filter(list);
    M_FREE(&list);
    Dbf_show_deleted(size & 1);
    int32_t steps = 0;
    // With four records, a fifth step aborts.
    for (Ntxtop(); !Eof(); Ntxskip(1))
        if (++steps > Reccount()) std::abort();
    // Evaluates the filter on records the walk passed over too.
    for (int32_t r = 1; r <= Reccount(); ++r) {
        Dbfgoto(r);
        Dbf_filter();
    }
    // The table outlives this input, so its filter must not reach the next.
    Dbf_set_filter(nullptr);
    SysError_clear_end_request();
    return 0;
}
