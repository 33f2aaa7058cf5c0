// The operating system's services on Linux (platform.h): each routine is the one or two
// system calls the engines made themselves before, with the same flags, so that moving a
// caller here changes neither what it does nor what it costs.

#include "toolkit/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <iconv.h>
#include <locale.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

int os_open(const char* path, int how) {
    int flags = O_CLOEXEC;
    if ((how & OS_READ) && (how & OS_WRITE)) flags |= O_RDWR;
    else if (how & OS_WRITE) flags |= O_WRONLY;
    else flags |= O_RDONLY;
    if (how & OS_CREATE) flags |= O_CREAT;
    if (how & OS_EXCLUSIVE) flags |= O_EXCL;
    if (how & OS_TRUNCATE) flags |= O_TRUNC;
    if (how & OS_NO_LINK) flags |= O_NOFOLLOW;
    return ::open(path, flags, 0666);
}

int os_close(int fd) { return ::close(fd); }

ssize_t os_read(int fd, void* p, size_t n, off_t at) { return at < 0 ? ::read(fd, p, n) : ::pread(fd, p, n, at); }

ssize_t os_write(int fd, const void* p, size_t n, off_t at) {
    return at < 0 ? ::write(fd, p, n) : ::pwrite(fd, p, n, at);
}

off_t os_set_position(int fd, off_t at) { return ::lseek(fd, at, SEEK_SET); }

off_t os_position(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

int os_size(int fd, off_t* size) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno;
    *size = st.st_size;
    return 0;
}

int os_truncate(int fd, off_t size) { return ::ftruncate(fd, size) == 0 ? 0 : errno; }

int os_flush(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int os_flush_folder(const char* path) {
    int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = dir < 0 ? errno : (::fsync(dir) != 0 ? errno : 0);
    if (dir >= 0) ::close(dir);
    return err == EINVAL ? 0 : err;  // EINVAL: a file system that syncs no folders
}

int os_replace(const char* from, const char* to) { return ::rename(from, to) == 0 ? 0 : errno; }

int os_remove(const char* path) { return ::unlink(path) == 0 ? 0 : errno; }

void os_copy_permissions(int fd, const char* path) {
    struct stat old;
    if (::lstat(path, &old) == 0 && S_ISREG(old.st_mode)) (void)::fchmod(fd, old.st_mode & 07777);
}

const char* os_last_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int os_is_regular_file(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int os_each_match(const char* pattern, int (*each)(const char* path, void* arg), void* arg) {
    glob_t found;
    std::memset(&found, 0, sizeof found);  // globfree is then safe whatever glob returned
    int result = 0;
    if (::glob(pattern, GLOB_NOSORT, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc && result == 0; ++i) result = each(found.gl_pathv[i], arg);
    }
    ::globfree(&found);
    return result;
}

int os_each_name(const char* path, int (*each)(const char* name, void* arg), void* arg) {
    DIR* dir = ::opendir(path);
    if (dir == nullptr) return -1;
    int result = 0;
    while (result == 0) {
        const struct dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        result = each(entry->d_name, arg);
    }
    ::closedir(dir);
    return result;
}

int os_is_terminal(int fd) { return ::isatty(fd); }

int os_write_text(int fd, const char* text, size_t n) {
    for (size_t done = 0; done < n;) {
        ssize_t put = ::write(fd, text + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        if (put == 0) return ENOSPC;
        done += (size_t)put;
    }
    return 0;
}

int os_identity(int fd, os_file_identity* id) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno;
    id->device = (uint64_t)st.st_dev;
    id->file = (uint64_t)st.st_ino;
    return 0;
}

int os_path_identity(const char* path, os_file_identity* id) {
    struct stat st;
    if (::stat(path, &st) != 0) return errno;
    id->device = (uint64_t)st.st_dev;
    id->file = (uint64_t)st.st_ino;
    return 0;
}

int os_state(int fd, os_file_state* out) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno;
    out->id.device = (uint64_t)st.st_dev;
    out->id.file = (uint64_t)st.st_ino;
    out->size = st.st_size;
    out->modified_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    return 0;
}

int os_set_modified(int fd, int64_t ns) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = (time_t)(ns / 1000000000);
    times[1].tv_nsec = (long)(ns % 1000000000);
    return ::futimens(fd, times) == 0 ? 0 : errno;
}

// The locks are open file description locks on the whole file: they belong to the opened
// file and its duplicates, so closing some other handle of the file does not drop them.
int os_duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

int os_try_lock(int fd, int exclusive) {
    struct flock fl = {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;  // l_start 0 and l_len 0: the whole file, however it grows
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    int err = errno;
    if (err == EAGAIN || err == EACCES || err == EINTR) return EAGAIN;
    if (err == EINVAL || err == ENOLCK || err == ENOSYS || err == EOPNOTSUPP) return ENOTSUP;
    return err;
}

void os_unlock(int fd) {
    struct flock fl = {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    (void)::fcntl(fd, F_OFD_SETLK, &fl);
}

int os_duplicate_onto(int from, int to) { return ::dup3(from, to, O_CLOEXEC); }

void os_end_now(void) {
    ::raise(SIGKILL);
    ::_exit(137);  // not reached: SIGKILL cannot be caught or blocked
}

off_t os_map_granularity(void) {
    static off_t page = 0;
    if (page == 0) {
        long got = ::sysconf(_SC_PAGESIZE);
        page = got > 0 ? (off_t)got : 4096;
    }
    return page;
}

int os_reserve(int fd, off_t from, off_t to) {
    int rc;
    do rc = ::fallocate(fd, 0, from, to - from);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void* os_map(int fd, off_t at, size_t len, int large) {
    void* window = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, at);
    if (window == MAP_FAILED) return nullptr;
    // Only advice: a kernel without large pages for files refuses it, and the window then
    // works in small ones.
    if (large) (void)::madvise(window, len, MADV_HUGEPAGE);
    return window;
}

void os_unmap(void* window, size_t len) {
    if (window != nullptr) ::munmap(window, len);
}

int os_writeout_start(int fd, off_t from, off_t to) {
    return ::sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE) == 0 ? 0 : errno;
}

int os_writeout_wait(int fd, off_t from, off_t to) {
    unsigned flags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    return ::sync_file_range(fd, from, to - from, flags) == 0 ? 0 : errno;
}

// The window being copied into, for the fault handler: a fault inside it means the file
// under it was cut. Set around each copy only.
static char* volatile copy_from = nullptr;
static char* volatile copy_to = nullptr;
static volatile sig_atomic_t copy_faulted = 0;
static struct sigaction before_ours;
static bool handler_set = false;

// A fault inside the window of a copy: the page goes under an anonymous one, so that the
// copy can finish, and the copy learns of it from copy_faulted. Any other fault is handed
// back to whatever had the signal before, by putting it back and returning: the faulting
// instruction runs again and faults under it.
static void on_bus_fault(int, siginfo_t* info, void*) {
    char* at = (char*)info->si_addr;
    if (copy_from != nullptr && at >= copy_from && at < copy_to) {
        uintptr_t page = (uintptr_t)at & ~(uintptr_t)(os_map_granularity() - 1);
        if (::mmap((void*)page, (size_t)os_map_granularity(), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            copy_faulted = 1;
            return;
        }
    }
    ::sigaction(SIGBUS, &before_ours, nullptr);
    handler_set = false;
}

int os_catch_window_faults(void) {
    if (handler_set) return 1;
    (void)os_map_granularity();  // computed now, not inside the handler
    struct sigaction ours;
    std::memset(&ours, 0, sizeof ours);
    ours.sa_sigaction = on_bus_fault;
    ours.sa_flags = SA_SIGINFO;
    sigemptyset(&ours.sa_mask);
    if (::sigaction(SIGBUS, &ours, &before_ours) != 0) return 0;
    handler_set = true;
    return 1;
}

int os_window_copy(char* window, size_t len, void (*copy)(char* to, const char* bytes, size_t n), char* to,
                   const char* bytes, size_t n) {
    copy_from = window;
    copy_to = window + len;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copy(to, bytes, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copy_from = nullptr;
    if (!copy_faulted) return 1;
    copy_faulted = 0;
    return 0;
}

void os_drop_cache(int fd, off_t from, off_t to) { (void)::posix_fadvise(fd, from, to - from, POSIX_FADV_DONTNEED); }

void os_want_large_pages(void* p, size_t len) { (void)::madvise(p, len, MADV_HUGEPAGE); }

// The handler, and the signals it was set for: a signal that stops the program runs it,
// then ends the program by the same signal, so the parent sees how it ended.
static void (*interrupt_handler)(void) = nullptr;

static void on_interrupt_signal(int sig) {
    if (interrupt_handler != nullptr) interrupt_handler();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void os_on_interrupt(void (*handler)(void)) {
    interrupt_handler = handler;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action = {};
        action.sa_handler = on_interrupt_signal;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
}

int os_exit_status(int system_result) {
    return system_result != -1 && WIFEXITED(system_result) ? WEXITSTATUS(system_result) : -1;
}

void os_random_name(char out[7]) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != (ssize_t)sizeof bytes) {
        static unsigned counter = 0;
        unsigned v = (unsigned)::getpid() * 2654435761u + (unsigned)::time(nullptr) + counter++ * 40503u;
        for (unsigned char& b : bytes) b = (unsigned char)((v = v * 1103515245u + 12345u) >> 16);
    }
    for (int i = 0; i < 6; ++i) out[i] = letters[bytes[i] % (sizeof letters - 1)];
    out[6] = '\0';
}

int os_process_id(void) { return (int)::getpid(); }

int os_process_gone(int pid) { return ::kill((pid_t)pid, 0) != 0 && errno == ESRCH; }

long long os_monotonic_nanoseconds(void) {
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

void os_sleep_milliseconds(long milliseconds) {
    struct timespec left = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void os_begin_program(int* argc, char*** argv) {
    os_utf8_arguments(argc, argv);
    ::signal(SIGXFSZ, SIG_IGN);
}

int os_local_time(time_t t, struct tm* out) {
    if (::localtime_r(&t, out) != nullptr) return 0;
    std::memset(out, 0, sizeof *out);
    return -1;
}

void os_utf8_arguments(int* argc, char*** argv) { (void)argc, (void)argv; }

// argv is the kernel's record of the arguments: hiding the argument itself is enough.
void os_hide_in_command_line(const char* text) { (void)text; }

// ---- The export run's files ----------------------------------------------------------------

int os_path_kind(const char* path, int how) {
    struct stat st;
    if (((how & OS_NO_LINK) ? ::lstat(path, &st) : ::stat(path, &st)) != 0) return OS_NOTHING;
    if (S_ISREG(st.st_mode)) return OS_REGULAR;
    return S_ISDIR(st.st_mode) ? OS_FOLDER : OS_OTHER_KIND;
}

int os_lock_free(int fd) {
    // F_OFD_GETLK reports the first lock of another opened file that a write lock would
    // meet, without taking one; the write lock asked about needs no write access.
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
}

char* os_real_path(const char* path) { return ::realpath(path, nullptr); }

int os_code_page_table(const char* name, unsigned char length[256], char bytes[256][4]) {
    iconv_t cd = ::iconv_open("UTF-8", name);
    if (cd == (iconv_t)-1) return 0;
    for (int b = 0; b < 256; ++b) {
        length[b] = 0;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh state for every byte
        char in[1] = {(char)b};
        char out[16];
        char* from = in;
        char* to = out;
        size_t left = 1, room = sizeof out;
        if (::iconv(cd, &from, &left, &to, &room) == (size_t)-1 || left != 0) continue;
        size_t made = (size_t)(to - out);
        // One character whatever its length in UTF-8: a lead byte tells how long it is.
        unsigned char lead = (unsigned char)(made == 0 ? 0 : out[0]);
        size_t one = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (made != one) continue;
        std::memcpy(bytes[b], out, made);
        length[b] = (unsigned char)made;
    }
    ::iconv_close(cd);
    return 1;
}

void* os_thread_text_utf8(void) {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    return utf8 ? (void*)::uselocale(utf8) : nullptr;
}

void os_thread_text_back(void* previous) {
    if (previous != nullptr) ::uselocale((locale_t)previous);
}

char* os_environment(const char* name) {
    const char* value = ::getenv(name);
    return value ? ::strdup(value) : nullptr;
}
