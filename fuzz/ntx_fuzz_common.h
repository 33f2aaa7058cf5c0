// What both index fuzz targets share: a small valid table kept as bytes and written
// afresh for every input, and the exercise run over whatever index results: walk it both
// ways, seek, append, close, and open again (which rebuilds a damaged index). Any fault
// must be a report; a walk that does not end, memory read outside a page, or a leak is a
// finding.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ntx/page.h"
#include "trevik.h"

static int fuzz_reports = 0;
static void fuzz_quiet(const char*, int) { ++fuzz_reports; }

static std::string fuzz_read(const char* path) {
    std::string bytes;
    int fd = open(path, O_RDONLY);
    if (fd < 0) return bytes;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

static void fuzz_write(const char* path, const void* data, size_t size) {
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    if (write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    close(fd);
}

// Table T: NAME C 8 and LONG C 194, 30 records with repeated keys. Made once; its bytes are
// written back before every input, so appends never accumulate.
static std::string& fuzz_table(void) {
    static std::string bytes;
    if (bytes.empty()) {
        SysError_set_display(fuzz_quiet);
        Dbf_creat("T", "NAME,,C,8;LONG,,C,194;");
        Dbfuse("T", nullptr, nullptr, 0);
        for (int i = 0; i < 30; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "N%02d", (i * 7) % 11);
            Dbfblank();
            Putfld("", 1, name);
            Putfld("", 2, name + 1);
            Dbfappend();
        }
        Dbf_close(nullptr);
        bytes = fuzz_read("T.dbf");
        if (bytes.empty()) std::abort();
    }
    return bytes;
}

// A walk goes on in key order, so it passes each entry of the file at most once: no more
// steps than the file's pages can hold entries.
static void fuzz_walk(void) {
    long entries = 0;
    for (Ntobl* e = Cur_obl->ntx_head; e != nullptr; e = e->next)
        if (e->fd > 0) entries += lseek(e->fd, 0, SEEK_END) / NTX_PAGE * 100;
    long limit = Reccount() + entries + 4;
    long steps = 0;
    for (Ntxtop(); !Eof(); Ntxskip(1))
        if (++steps > limit) std::abort();  // every move passes a record: a walk ends
    steps = 0;
    while (!Bof() && ++steps <= limit) Ntxskip(-1);
    if (steps > limit) std::abort();
}

// Opens T with the index files in ntx (expressions vi), then walks, seeks and appends.
static void fuzz_exercise(const char* ntx, const char* vi) {
    fuzz_reports = 0;
    if (Dbfuse("T", ntx, vi, 0) == nullptr) std::abort();  // the table itself is sound
    for (Ntobl* e = Cur_obl->ntx_head; e != nullptr; e = e->next) {
        Cur_obl->ntx_cur = e;
        fuzz_walk();
        if (e->fd > 0) {
            for (const char* key : {"", "N05", "N1", "Z", "05", "N00"}) {
                Ntxfind(key, 0);
                Ntxfind(key, 1);
            }
            Ntxgoto(Reccount() / 2);
        }
    }
    for (int i = 0; i < 6; ++i) {
        Dbfblank();
        Putfld("", 1, i % 2 ? "N05" : "A");
        Putfld("", 2, "05");
        Dbfappend();
    }
    fuzz_walk();
    if (Dbf_close(nullptr) != 0 || Cur_obl != nullptr) std::abort();
    // Open again: an index found damaged was closed with a zero stamp and is rebuilt now.
    if (Dbfuse("T", ntx, vi, 0) == nullptr) std::abort();
    fuzz_walk();
    if (Dbf_close(nullptr) != 0 || Cur_obl != nullptr) std::abort();
    SysError_clear_end_request();
}
