// Advisory locks on the engines' files (see filelock.h).
//
// The locks are open file description locks on the whole file, so they belong to one
// opened file, not to the process: two opens in one process would shut each other out,
// and closing any other handle of the file does not drop them. What this file keeps true:
// (1) This process holds each locked file through exactly one handle of its own (a
//     duplicate of the handle that first locked it), listed in held[] with the count of
//     holds; later holds of the same file (matched by device and inode) only count, so
//     the same table opened twice, or a table and its index in two areas, never wait for
//     themselves.
// (2) The lock is released, and the handle closed, when the last hold goes; an explicit
//     unlock, so a child process that inherited a handle does not keep the file locked.
// (3) A hold is exclusive when any of its holders asked for that; it is not lowered while
//     the file is held.

#include "dbf/filelock.h"

#include <cerrno>

#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

namespace {

struct Held {
    os_file_identity id;
    int fd;  // this file's own duplicate, which carries the lock
    int holds;
    int exclusive;
};

// Far more than a process opens at once; a full table is reported, not grown.
enum { MAX_HELD = 256, POLL_MILLISECONDS = 10 };
Held held[MAX_HELD];
int held_count = 0;
long wait_milliseconds = 5000;

Held* find_held(const os_file_identity& id) {
    for (int i = 0; i < held_count; ++i)
        if (held[i].id.device == id.device && held[i].id.file == id.file) return &held[i];
    return nullptr;
}

// Sets the lock on the whole file, trying again until the wait is over. The clock is the
// uncut monotonic one, so that a wait never ends short of its milliseconds (a clock cut to
// whole milliseconds let it end up to one early). Returns 0, or the errno of the last try
// (EAGAIN when another process kept its lock).
int set_lock(int fd, int exclusive) {
    long long deadline = os_monotonic_nanoseconds() + (long long)wait_milliseconds * 1000000;
    for (;;) {
        int err = os_try_lock(fd, exclusive);
        if (err != EAGAIN) return err;
        if (os_monotonic_nanoseconds() >= deadline) return EAGAIN;
        os_sleep_milliseconds(POLL_MILLISECONDS);
    }
}

// A file system that keeps no locks cannot be guarded; the file is used unlocked.
bool locks_unsupported(int err) { return err == ENOTSUP; }

void report_busy(const char* path, const char* who) {
    char* text = nullptr;
    STRSET(&text, who, " - Файл занят другой программой: ", path, nullptr);
    SysError(text ? text : "Файл занят другой программой", 2);
    STRFREE(&text);
}

}  // namespace

long file_lock_wait(long milliseconds) {
    long old = wait_milliseconds;
    wait_milliseconds = milliseconds < 0 ? 0 : milliseconds;
    return old;
}

int file_lock(int fd, const char* path, int exclusive, const char* who) {
    os_file_identity id;
    if (os_identity(fd, &id) != 0) return 0;  // nothing to lock by; the caller's next call fails
    if (Held* h = find_held(id)) {
        if (exclusive && !h->exclusive) {
            int err = set_lock(h->fd, 1);
            if (err != 0 && !locks_unsupported(err)) {
                report_busy(path, who);
                return -1;
            }
            h->exclusive = 1;
        }
        ++h->holds;
        return 0;
    }
    if (held_count == MAX_HELD) {
        SysError_with_reason(who, 2, EMFILE);
        return -1;
    }
    int own = os_duplicate(fd);
    if (own < 0) {
        SysError_with_reason(who, 2, errno);
        return -1;
    }
    int err = set_lock(own, exclusive);
    if (err != 0 && !locks_unsupported(err)) {
        os_close(own);
        report_busy(path, who);
        return -1;
    }
    held[held_count++] = Held{id, own, 1, exclusive};
    return 0;
}

void file_unlock(int fd) {
    os_file_identity id;
    if (os_identity(fd, &id) != 0) return;
    Held* h = find_held(id);
    if (h == nullptr || --h->holds > 0) return;
    os_unlock(h->fd);
    os_close(h->fd);
    *h = held[--held_count];
}
