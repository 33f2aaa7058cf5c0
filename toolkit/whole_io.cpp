// Whole reads and writes (whole_io.h).

#include "toolkit/whole_io.h"

#include <cerrno>

#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

// Both loops count the moved bytes in done and aim each call at the remainder. An explicit offset
// advances by the same count, while a negative one is passed on unchanged so that the handle's own
// position moves. The reporting variant adds a sticky error on top of the plain write.
size_t read_whole(int fd, void* p, size_t n, off_t at) {
    unsigned char* to = static_cast<unsigned char*>(p);
    size_t done = 0;
    while (done < n) {
        ssize_t got = os_read(fd, to + done, n - done, at < 0 ? at : at + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // 0: the end of the file
        done += static_cast<size_t>(got);
    }
    return done;
}

int write_whole(int fd, const void* p, size_t n, off_t at) {
    const unsigned char* from = static_cast<const unsigned char*>(p);
    size_t done = 0;
    while (done < n) {
        ssize_t put = os_write(fd, from + done, n - done, at < 0 ? at : at + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        // A write that moves nothing sets no errno, and trying again could loop forever.
        if (put == 0) return ENOSPC;
        done += static_cast<size_t>(put);
    }
    return 0;
}

int write_whole_reported(int fd, const void* p, size_t n, off_t at, int* failed, const char* text) {
    if (*failed != 0) return -1;
    int err = write_whole(fd, p, n, at);
    if (err == 0) return 0;
    *failed = err;
    SysError_with_reason(text, 3, err);
    return -1;
}
