// Placeholders for the index routines the table engine calls, so that the engine links
// while the index engine is being written. Each one reports that the index engine is not
// built and returns its failure value; none pretends to work.
//
// The index engine's authors remove each definition from this file as they build the real
// routine (and the file itself once it is empty). A table opened without an index list
// never reaches any of them.

#include "ntx/ntx.h"
#include "toolkit/toolkit.h"

char* Ntxkey(void) {
    SysError("Ntxkey - index engine not built", 1);
    return nullptr;
}

void Ikey_add(void) { SysError("Ikey_add - index engine not built", 1); }

void Ntxfikt(void) { SysError("Ntxfikt - index engine not built", 1); }

int Reindex(const char* expr, const char* name, int fill, int fd) {
    (void)expr, (void)name, (void)fill, (void)fd;
    SysError("Reindex - index engine not built", 1);
    return -1;
}

char* Ntxuse(const char* file, const char* expr) {
    (void)file, (void)expr;
    SysError("Ntxuse - index engine not built", 1);
    return nullptr;
}

int ntxclose(const char* name) {
    (void)name;
    SysError("ntxclose - index engine not built", 1);
    return 1;
}

int32_t Ntxtop_index(void) {
    SysError("Ntxtop_index - index engine not built", 1);
    return 0;
}

void Ntxskip_index(int n) {
    (void)n;
    SysError("Ntxskip_index - index engine not built", 1);
}
