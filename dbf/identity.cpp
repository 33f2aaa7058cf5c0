// The identity of a table file's contents (see identity.h).

#include "dbf/identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

static const int64_t billion = 1000000000;

int dbf_identity_of(int fd, Dbf_identity* out) {
    std::memset(out, 0, sizeof *out);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    out->sec = static_cast<int64_t>(st.st_mtim.tv_sec);
    out->nsec = static_cast<int32_t>(st.st_mtim.tv_nsec);
    out->size = static_cast<int64_t>(st.st_size);
    out->inode = static_cast<uint64_t>(st.st_ino);
    return 0;
}

int dbf_identity_same(const Dbf_identity* a, const Dbf_identity* b) {
    return a->sec == b->sec && a->nsec == b->nsec && a->size == b->size && a->inode == b->inode;
}

int64_t dbf_modified_ns(int fd) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * billion + st.st_mtim.tv_nsec;
}

void dbf_identity_advance(int fd, int64_t before_ns) {
    if (before_ns < 0) return;
    const int64_t now = dbf_modified_ns(fd);
    if (now < 0 || now > before_ns) return;
    // The clock of the file system has not moved since the session began: the time it
    // wrote may even lie before the one the session found.
    const int64_t next = before_ns + 1;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(next / billion);
    times[1].tv_nsec = static_cast<long>(next % billion);
    if (futimens(fd, times) != 0) {
        // Not examined: the identity then only tells fewer states apart, as the stamp does.
    }
}
