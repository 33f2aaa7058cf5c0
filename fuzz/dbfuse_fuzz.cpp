// Arbitrary bytes as a table file: open it, walk it in record order reading every field,
// append a record and close it. A file the engine refuses must be refused with a report
// and leave no table open; one it accepts must be walked without reading outside memory.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "trevik.h"

static int reports = 0;
static void quiet(const char*, int) { ++reports; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SysError_set_display(quiet);
    int fd = open("fuzz.dbf", O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 0;
    if (write(fd, data, size) != (ssize_t)size) std::abort();
    close(fd);

    reports = 0;
    char* alias = Dbfuse("fuzz", nullptr, nullptr, 0);
    if (alias == nullptr) {
        if (reports == 0 || Cur_obl != nullptr) std::abort();  // refused silently, or left open
        return 0;
    }
    int32_t count = Reccount();
    int32_t steps = 0;
    // The header's count as the file gave it: a record past it never starts with the end
    // mark, which ends the data there.
    uint32_t in_header = size >= 8 ? (uint32_t)data[4] | (uint32_t)data[5] << 8 | (uint32_t)data[6] << 16 |
                                         (uint32_t)data[7] << 24
                                   : 0;
    for (Ntxtop(); !Eof(); Ntxskip(1)) {
        for (int i = 1; i <= Cur_db->nfields; ++i) Getfld("", i);
        if (++steps > count) std::abort();  // a record-order walk visits each record once
        if ((uint32_t)Recno() > in_header && Cur_db->rec[0] == 0x1A) std::abort();
    }
    Ntxskip(-1);
    Dbfgoto(count / 2);
    Dbfblank();
    Putfld("", 1, "fuzz");
    Dbfappend();
    if (Dbf_close(nullptr) != 0 || Cur_obl != nullptr) std::abort();
    SysError_clear_end_request();
    return 0;
}
