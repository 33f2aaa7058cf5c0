// The identity of a table file's contents (see identity.h).

#include "dbf/identity.h"

#include <cstring>

#include "toolkit/platform.h"

static const int64_t billion = 1000000000;

int dbf_identity_of(int fd, Dbf_identity* out) {
    std::memset(out, 0, sizeof *out);
    os_file_state st;
    if (fd < 0 || os_state(fd, &st) != 0) return -1;
    // Whole seconds rounded down, so that the nanoseconds are never negative.
    int64_t sec = st.modified_ns / billion;
    int64_t nsec = st.modified_ns % billion;
    if (nsec < 0) --sec, nsec += billion;
    out->sec = sec;
    out->nsec = static_cast<int32_t>(nsec);
    out->size = static_cast<int64_t>(st.size);
    out->inode = st.id.file;
    return 0;
}

int dbf_identity_same(const Dbf_identity* a, const Dbf_identity* b) {
    return a->sec == b->sec && a->nsec == b->nsec && a->size == b->size && a->inode == b->inode;
}

int64_t dbf_modified_ns(int fd) {
    os_file_state st;
    if (fd < 0 || os_state(fd, &st) != 0) return -1;
    return st.modified_ns;
}

void dbf_identity_advance(int fd, int64_t before_ns) {
    if (before_ns < 0) return;
    const int64_t now = dbf_modified_ns(fd);
    if (now < 0 || now > before_ns) return;
    // The clock of the file system has not moved since the session began: the time it
    // wrote may even lie before the one the session found.
    if (os_set_modified(fd, before_ns + 1) != 0) {
        // Not examined: the identity then only tells fewer states apart, as the stamp does.
    }
}
