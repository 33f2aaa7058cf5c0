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

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "toolkit/toolkit.h"

namespace {

struct Held {
    dev_t dev;
    ino_t ino;
    int fd;  // this file's own duplicate, which carries the lock
    int holds;
    int exclusive;
};

// Far more than a process opens at once; a full table is reported, not grown.
enum { MAX_HELD = 256, POLL_MILLISECONDS = 10 };
Held held[MAX_HELD];
int held_count = 0;
long wait_milliseconds = 5000;

Held* find_held(const struct stat& st) {
    for (int i = 0; i < held_count; ++i)
        if (held[i].dev == st.st_dev && held[i].ino == st.st_ino) return &held[i];
    return nullptr;
}

// The monotonic clock in nanoseconds, uncut, so that a wait never ends short of its
// milliseconds (a clock cut to whole milliseconds let it end up to one early).
long long now_nanoseconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

// Sets the lock on the whole file, trying again until the wait is over. Returns 0, or the
// errno of the last try (EAGAIN when another process kept its lock).
int set_lock(int fd, short type) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;  // l_start 0 and l_len 0: the whole file, however it grows
    long long deadline = now_nanoseconds() + (long long)wait_milliseconds * 1000000;
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
        int err = errno;
        if (err != EAGAIN && err != EACCES && err != EINTR) return err;
        if (now_nanoseconds() >= deadline) return EAGAIN;
        struct timespec pause = {0, POLL_MILLISECONDS * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// A file system that keeps no locks cannot be guarded; the file is used unlocked.
bool locks_unsupported(int err) { return err == EINVAL || err == ENOLCK || err == ENOSYS || err == EOPNOTSUPP; }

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
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;  // nothing to lock by; the caller's next call fails
    if (Held* h = find_held(st)) {
        if (exclusive && !h->exclusive) {
            int err = set_lock(h->fd, F_WRLCK);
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
    int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0) {
        SysError_with_reason(who, 2, errno);
        return -1;
    }
    int err = set_lock(own, exclusive ? F_WRLCK : F_RDLCK);
    if (err != 0 && !locks_unsupported(err)) {
        close(own);
        report_busy(path, who);
        return -1;
    }
    held[held_count++] = Held{st.st_dev, st.st_ino, own, 1, exclusive};
    return 0;
}

void file_unlock(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    Held* h = find_held(st);
    if (h == nullptr || --h->holds > 0) return;
    struct flock fl = {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fcntl(h->fd, F_OFD_SETLK, &fl);
    close(h->fd);
    *h = held[--held_count];
}
