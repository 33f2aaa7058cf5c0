// Arbitrary field descriptions: Dbf_creat must never write outside memory, and a table it
// creates without any report must open again, cleanly, with the fields it describes.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "trevik.h"

static int reports = 0;
static void quiet(const char*, int) { ++reports; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SysError_set_display(quiet);
    if (size > 8000) return 0;  // the toolkit's texts stay below 32,767 characters
    std::string description((const char*)data, size);
    description = description.c_str();  // up to the first NUL, as a C text
    unlink("fuzz.dbf");
    reports = 0;
    Dbf_creat("fuzz", description.c_str());
    if (reports == 0) {
        if (Dbfuse("fuzz", nullptr, nullptr, 0) == nullptr || reports != 0) std::abort();
        Dbfblank();
        Dbfappend();
        if (Reccount() != 1) std::abort();
        Dbf_close(nullptr);
    }
    SysError_clear_end_request();
    return 0;
}
