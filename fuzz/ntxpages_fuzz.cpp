// A valid index whose pages are mutated: the input is laid over the pages of two indexes
// built from the table (8-byte keys, and 194-byte keys with four to a page and several
// levels) as pairs of (where, byte) changes, the headers left sound so that the open
// takes the pages as they are. trevik-dbf's ntx --pages prints the damaged pages first:
// it must never read outside a page either.

#include <cstdio>

#include "ntx_fuzz_common.h"
#include "tools/trevik-dbf/commands.h"

// ntx --pages on one index file, its output thrown away.
static void print_pages(const char* file) {
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    char name[] = "ntx", pages[] = "--pages";
    char path[16];
    std::snprintf(path, sizeof path, "%s", file);
    char* argv[] = {name, path, pages, nullptr};
    ntx_command(3, argv);
}

static std::string built_a, built_b;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string& table = fuzz_table();
    if (built_a.empty()) {
        fuzz_write("T.dbf", table.data(), table.size());
        unlink("A.ntx");
        unlink("B.ntx");
        Dbfuse("T", "A*B", "NAME*LONG", 0);
        Dbf_close(nullptr);
        // The close gave the table a fresh stamp; keep that table with these indexes.
        table = fuzz_read("T.dbf");
        built_a = fuzz_read("A.ntx");
        built_b = fuzz_read("B.ntx");
        if (built_a.size() < 2048 || built_b.size() < 2048) std::abort();
    }
    fuzz_write("T.dbf", table.data(), table.size());
    std::string a = built_a, b = built_b;
    for (size_t i = 0; i + 3 <= size; i += 3) {
        std::string& target = (data[i] & 0x80) ? b : a;
        size_t pages = target.size() - NTX_PAGE;
        size_t at = NTX_PAGE + ((static_cast<size_t>(data[i] & 0x7F) << 8) | data[i + 1]) * 7 % pages;
        target[at] = static_cast<char>(data[i + 2]);
    }
    fuzz_write("A.ntx", a.data(), a.size());
    fuzz_write("B.ntx", b.data(), b.size());
    print_pages("A.ntx");
    print_pages("B.ntx");
    fuzz_exercise("A*B", "NAME*LONG");
    return 0;
}
