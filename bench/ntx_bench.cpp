// Index engine throughput against SQLite doing the same work. A table of N records (a
// 10-byte and a 40-byte character key and a number) gets two indexes; then, timed:
//   appends   M records appended with both indexes open (SQLite: inserts, one transaction
//             per 1,000 rows, both indexes maintained)
//   walk 10   every record in the order of the 10-byte key, all fields read (SQLite: an
//   walk 40   ordered scan through that index); the same for the 40-byte key
//   seeks     M seeks of random existing 10-byte keys, the record read (SQLite: point
//             lookups by that key)
// Each side runs in a child process of its own, so peak memory is its own. System calls
// are counted per operation: the engine's file calls through link-time wrappers, SQLite's
// through its own system-call table (sqlite3_vfs xSetSystemCall). SQLite runs with
// synchronous=OFF, as the engine never forces data to disk either.
//
//   ntx_bench [records, default 1000000] [operations, default 100000] [folder, default a fresh /tmp one]

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "trevik.h"

// ---- System-call counting --------------------------------------------------------------
static long syscalls = 0;

extern "C" {
// These names work with the linker's --wrap option: a wrapped call to open lands in __wrap_open,
// and __real_open reaches the original. C linkage matters, since the linker matches the plain,
// unmangled names.
int __real_open(const char* path, int flags, ...);
int __real_close(int fd);
ssize_t __real_read(int fd, void* buf, size_t n);
ssize_t __real_write(int fd, const void* buf, size_t n);
ssize_t __real_pread(int fd, void* buf, size_t n, off_t at);
ssize_t __real_pwrite(int fd, const void* buf, size_t n, off_t at);
off_t __real_lseek(int fd, off_t at, int whence);
int __real_dup(int fd);
int __real_ftruncate(int fd, off_t n);
int __wrap_open(const char* path, int flags, ...);
int __wrap_close(int fd);
ssize_t __wrap_read(int fd, void* buf, size_t n);
ssize_t __wrap_write(int fd, const void* buf, size_t n);
ssize_t __wrap_pread(int fd, void* buf, size_t n, off_t at);
ssize_t __wrap_pwrite(int fd, const void* buf, size_t n, off_t at);
off_t __wrap_lseek(int fd, off_t at, int whence);
int __wrap_dup(int fd);
int __wrap_ftruncate(int fd, off_t n);

// The mode argument exists only when O_CREAT is given, and fetching a variadic argument that was
// not passed is undefined, so it is read just in that case. Otherwise 0 is passed on, which open
// ignores.
int __wrap_open(const char* path, int flags, ...) {
    ++syscalls;
    va_list ap;
    va_start(ap, flags);
    int mode = (flags & O_CREAT) ? va_arg(ap, int) : 0;
    va_end(ap);
    return __real_open(path, flags, mode);
}
// In these one-liners the comma operator counts first and then yields the real call's result, so
// return value and errno reach the caller untouched. Calls that fail are counted too.
int __wrap_close(int fd) { return ++syscalls, __real_close(fd); }
ssize_t __wrap_read(int fd, void* buf, size_t n) { return ++syscalls, __real_read(fd, buf, n); }
ssize_t __wrap_write(int fd, const void* buf, size_t n) { return ++syscalls, __real_write(fd, buf, n); }
ssize_t __wrap_pread(int fd, void* buf, size_t n, off_t at) { return ++syscalls, __real_pread(fd, buf, n, at); }
ssize_t __wrap_pwrite(int fd, const void* buf, size_t n, off_t at) { return ++syscalls, __real_pwrite(fd, buf, n, at); }
off_t __wrap_lseek(int fd, off_t at, int whence) { return ++syscalls, __real_lseek(fd, at, whence); }
int __wrap_dup(int fd) { return ++syscalls, __real_dup(fd); }
int __wrap_ftruncate(int fd, off_t n) { return ++syscalls, __real_ftruncate(fd, n); }
}

// SQLite's unix VFS calls the system through a table it lets a program replace.
static sqlite3_syscall_ptr real_sql[16];
// The order here is shared by sql_names and by the mine array in count_sqlite_calls: one index
// selects the name, the replacement and the saved original. A new call has to be added at the same
// place in all three; S_ACCESS, the last, bounds the loop there, and real_sql has room for 16.
enum { S_OPEN, S_CLOSE, S_READ, S_PREAD, S_PREAD64, S_WRITE, S_PWRITE, S_PWRITE64, S_FCNTL, S_FSTAT, S_FTRUNCATE, S_UNLINK, S_ACCESS };
static const char* const sql_names[] = {"open", "close", "read", "pread", "pread64", "write", "pwrite",
                                        "pwrite64", "fcntl", "fstat", "ftruncate", "unlink", "access"};
// SQLite stores its system calls as one generic function pointer type, so each replacement casts
// the saved pointer back to the call's own signature before using it.
static int c_open(const char* p, int f, int m) { return ++syscalls, ((int (*)(const char*, int, int))real_sql[S_OPEN])(p, f, m); }
static int c_close(int fd) { return ++syscalls, ((int (*)(int))real_sql[S_CLOSE])(fd); }
static ssize_t c_read(int fd, void* b, size_t n) { return ++syscalls, ((ssize_t(*)(int, void*, size_t))real_sql[S_READ])(fd, b, n); }
static ssize_t c_pread(int fd, void* b, size_t n, off_t o) {
    return ++syscalls, ((ssize_t(*)(int, void*, size_t, off_t))real_sql[S_PREAD])(fd, b, n, o);
}
static ssize_t c_pread64(int fd, void* b, size_t n, off_t o) {
    return ++syscalls, ((ssize_t(*)(int, void*, size_t, off_t))real_sql[S_PREAD64])(fd, b, n, o);
}
static ssize_t c_write(int fd, const void* b, size_t n) {
    return ++syscalls, ((ssize_t(*)(int, const void*, size_t))real_sql[S_WRITE])(fd, b, n);
}
static ssize_t c_pwrite(int fd, const void* b, size_t n, off_t o) {
    return ++syscalls, ((ssize_t(*)(int, const void*, size_t, off_t))real_sql[S_PWRITE])(fd, b, n, o);
}
static ssize_t c_pwrite64(int fd, const void* b, size_t n, off_t o) {
    return ++syscalls, ((ssize_t(*)(int, const void*, size_t, off_t))real_sql[S_PWRITE64])(fd, b, n, o);
}
static int c_fcntl(int fd, int cmd, void* arg) { return ++syscalls, ((int (*)(int, int, void*))real_sql[S_FCNTL])(fd, cmd, arg); }
static int c_fstat(int fd, struct stat* st) { return ++syscalls, ((int (*)(int, struct stat*))real_sql[S_FSTAT])(fd, st); }
static int c_ftruncate(int fd, off_t n) { return ++syscalls, ((int (*)(int, off_t))real_sql[S_FTRUNCATE])(fd, n); }
static int c_unlink(const char* p) { return ++syscalls, ((int (*)(const char*))real_sql[S_UNLINK])(p); }
static int c_access(const char* p, int m) { return ++syscalls, ((int (*)(const char*, int))real_sql[S_ACCESS])(p, m); }

// Swaps the counting functions into the default VFS. It must run once per process: a second run
// would save the counting functions themselves as the originals, and each would then call itself
// without end.
static void count_sqlite_calls(void) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    sqlite3_syscall_ptr mine[] = {(sqlite3_syscall_ptr)c_open,     (sqlite3_syscall_ptr)c_close,   (sqlite3_syscall_ptr)c_read,
                                  (sqlite3_syscall_ptr)c_pread,    (sqlite3_syscall_ptr)c_pread64, (sqlite3_syscall_ptr)c_write,
                                  (sqlite3_syscall_ptr)c_pwrite,   (sqlite3_syscall_ptr)c_pwrite64, (sqlite3_syscall_ptr)c_fcntl,
                                  (sqlite3_syscall_ptr)c_fstat,    (sqlite3_syscall_ptr)c_ftruncate, (sqlite3_syscall_ptr)c_unlink,
                                  (sqlite3_syscall_ptr)c_access};
    for (int i = 0; i <= S_ACCESS; ++i) {
        real_sql[i] = vfs->xGetSystemCall(vfs, sql_names[i]);
        // A name this SQLite build does not provide, as pread64 may be, comes back null and is
        // left alone. The original is saved before the swap because the replacement calls through
        // real_sql.
        if (real_sql[i] != nullptr) vfs->xSetSystemCall(vfs, sql_names[i], mine[i]);
    }
}

// ---- Data ---------------------------------------------------------------------------------
static uint64_t mix(uint64_t x) {
    // Adding a constant, xor with a right shift of itself and multiplying by an odd number can
    // each be undone modulo 2^64, so different inputs give different outputs. The result depends
    // on x alone, which lets both child processes make the same data.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Record i (from 1): a random-looking 10-letter key, a 40-byte key with a random part,
// and a number.
static void values_of(long i, char* k10, char* k40, char* num) {
    // The row follows from i alone, so the seek loops can rebuild the key of an existing record
    // without keeping a list of keys.
    uint64_t h = mix(static_cast<uint64_t>(i));
    for (int j = 0; j < 10; ++j) k10[j] = static_cast<char>('A' + (h >> (j * 5)) % 26);
    k10[10] = '\0';
    uint64_t g = mix(h);
    // The four letters are the lowest base-26 digits of g, lowest first (676 is 26 squared, 17576
    // is 26 cubed): g = 27 gives BBAA and the number 000000000027. Zero padding and the remainders
    // keep the length the same for all rows.
    std::snprintf(k40, 64, "CUSTOMER %c%c%c%c %012llu STREET %05ld", 'A' + static_cast<int>(g % 26),
                  'A' + static_cast<int>(g / 26 % 26), 'A' + static_cast<int>(g / 676 % 26), 'A' + static_cast<int>(g / 17576 % 26),
                  static_cast<unsigned long long>(g % 1000000000000ull), i % 100000);
    // The remainder is at most 99999998, so the number fits the 8-wide NUM field.
    std::snprintf(num, 16, "%8ld", i % 99999999);
}

static double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ru_maxrss is a high-water mark in KB on Linux and never falls, so it covers setup as well as the
// timed phases.
static long peak_kb(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One timed phase. calls is the value of syscalls at its end, which holds only because the counter
// is set to zero right before the phase starts.
struct Phase {
    const char* name;
    long ops;
    double secs;
    long calls;
};

// Resident memory now, in KB: the peak includes the index build's sort buffer, this shows
// what the timed work holds.
static long resident_kb(void) {
    // The second number in statm is resident pages: 250 pages of 4096 bytes give 1000 KB. If the
    // file cannot be opened or parsed, the figure comes out negative and the run goes on.
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

static void report(const char* side, const Phase* phases, int n, double setup) {
    std::printf("%-7s setup (N records, both indexes) %.2f s, peak memory %ld KB, resident after the timed work %ld KB\n",
                side, setup, peak_kb(), resident_kb());
    // Both averages divide by ops: 0.5 s over 100000 operations prints 5.00 us/op. The division is
    // in floating point, so a phase with no operations prints inf or nan instead of stopping the
    // program.
    for (int i = 0; i < n; ++i)
        std::printf("%-7s %-8s %9ld ops %8.3f s %8.2f us/op %7.2f syscalls/op\n", side, phases[i].name, phases[i].ops,
                    phases[i].secs, 1e6 * phases[i].secs / static_cast<double>(phases[i].ops),
                    static_cast<double>(phases[i].calls) / static_cast<double>(phases[i].ops));
    std::fflush(stdout);
}

// ---- The engine ---------------------------------------------------------------------------
static void quiet(const char* text, int code) { std::fprintf(stderr, "report %d: %s\n", code, text); }

static void run_trevik(long n, long m) {
    // Sends the engine's reports to stderr, keeping them out of the result lines on stdout.
    SysError_set_display(quiet);
    auto t0 = std::chrono::steady_clock::now();
    char k10[16], k40[64], num[16];
    Dbf_creat("T", "K10,,C,10;K40,,C,40;NUM,,N,8;");
    Dbfuse("T", nullptr, nullptr, 0);
    for (long i = 1; i <= n; ++i) {
        values_of(i, k10, k40, num);
        Dbfblank();
        Putfld("", 1, k10);
        Putfld("", 2, k40);
        Putfld("", 3, num);
        Dbfappend();
    }
    // The table is filled with no index open and then reopened with two, index names and key
    // expressions paired by position. run_sqlite likewise creates its indexes after loading, so
    // both setup times cover the same kind of work.
    Dbf_close(nullptr);
    Dbfuse("T", "I10*I40", "K10*K40", 0);
    double setup = since(t0);

    // The walks start with ops at 0 because their count is taken from the records actually
    // visited.
    Phase phases[4] = {{"appends", m, 0, 0}, {"walk 10", 0, 0, 0}, {"walk 40", 0, 0, 0}, {"seeks", m, 0, 0}};
    syscalls = 0;
    t0 = std::chrono::steady_clock::now();
    // Numbering continues after the loaded rows, so records 1 to n + m all exist for the walks and
    // seeks that follow. Making the values is inside the timed part on both sides.
    for (long i = n + 1; i <= n + m; ++i) {
        values_of(i, k10, k40, num);
        Dbfblank();
        Putfld("", 1, k10);
        Putfld("", 2, k40);
        Putfld("", 3, num);
        Dbfappend();
    }
    phases[0].secs = since(t0);
    phases[0].calls = syscalls;

    // Collects a byte of what is read, and the test of sum at the end uses it, so the reads cannot
    // be dropped as having no effect.
    long sum = 0;
    for (int w = 0; w < 2; ++w) {
        // Orders count from 1 in the sequence given to Dbfuse: 1 is I10, 2 is I40.
        Dbf_set_order(w + 1);
        syscalls = 0;
        t0 = std::chrono::steady_clock::now();
        long visited = 0;
        for (Ntxtop(); !Eof(); Ntxskip(1)) {
            for (int f = 1; f <= 3; ++f) sum += Getfld("", f)[0];
            ++visited;
        }
        phases[1 + w].secs = since(t0);
        phases[1 + w].calls = syscalls;
        phases[1 + w].ops = visited;
        // A walk has to meet each loaded and each appended record once: with the defaults,
        // 1100000. A difference is only reported on stderr; the run continues and its timings are
        // still printed.
        if (visited != n + m) std::fprintf(stderr, "walk %d visited %ld records, not %ld\n", w, visited, n + m);
    }

    Dbf_set_order(1);
    // run_sqlite starts from the same seed, so both sides look up the same keys in the same order.
    uint64_t r = 12345;
    long found = 0;
    syscalls = 0;
    t0 = std::chrono::steady_clock::now();
    for (long j = 0; j < m; ++j) {
        r = mix(r);
        // The remainder plus 1 lies in 1 to n + m, so the key belongs to an existing record,
        // either loaded or appended.
        values_of(1 + static_cast<long>(r % static_cast<uint64_t>(n + m)), k10, k40, num);
        // Results are added up, so the comparison with m below depends on a hit returning exactly
        // 1.
        found += Ntxfind(k10, 1);
        sum += Getfld("", 2)[0];
    }
    phases[3].secs = since(t0);
    phases[3].calls = syscalls;
    if (found != m) std::fprintf(stderr, "seeks found %ld of %ld\n", found, m);
    // The phase figures are already stored, so closing adds nothing to them, but the memory
    // figures in report are taken after the close.
    Dbf_close(nullptr);
    report("trevik", phases, 4, setup);
    if (sum == 42) std::printf(" ");
}

// ---- SQLite -------------------------------------------------------------------------------
static void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s: %s\n", sql, err ? err : "?");
        std::exit(1);
    }
}

// Inserts rows from to to, both included, in transactions of per_txn rows. Rows 1 to 2500 by 1000
// begin at 1, 1001 and 2001 and commit at 1000, 2000 and 2500, the last group being short. An
// empty range opens no transaction.
static void insert_rows(sqlite3* db, sqlite3_stmt* ins, long from, long to, long per_txn) {
    char k10[16], k40[64], num[16];
    for (long i = from; i <= to; ++i) {
        if ((i - from) % per_txn == 0) exec(db, "BEGIN");
        values_of(i, k10, k40, num);
        // SQLITE_STATIC makes SQLite keep the pointer without copying, which works because the
        // buffers stay unchanged until the step is done. Bindings survive sqlite3_reset, so a
        // later call must bind again before it steps, as this loop does.
        sqlite3_bind_text(ins, 1, k10, 10, SQLITE_STATIC);
        sqlite3_bind_text(ins, 2, k40, 40, SQLITE_STATIC);
        sqlite3_bind_int64(ins, 3, std::atol(num));
        sqlite3_step(ins);
        sqlite3_reset(ins);
        if ((i - from) % per_txn == per_txn - 1 || i == to) exec(db, "COMMIT");
    }
}

static void run_sqlite(long n, long m) {
    count_sqlite_calls();
    auto t0 = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open("t.sqlite", &db) != SQLITE_OK) std::exit(1);
    exec(db, "PRAGMA synchronous=OFF");
    // Fails if the given folder still holds a t.sqlite with this table from an earlier run, and
    // exec then ends the child.
    exec(db, "CREATE TABLE t(k10 TEXT, k40 TEXT, num INTEGER)");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?)", -1, &ins, nullptr);
    // Loading commits every 100000 rows to keep setup short; the timed appends below commit every
    // 1000, so commit costs show there.
    insert_rows(db, ins, 1, n, 100000);
    exec(db, "CREATE INDEX i10 ON t(k10)");
    exec(db, "CREATE INDEX i40 ON t(k40)");
    double setup = since(t0);

    Phase phases[4] = {{"appends", m, 0, 0}, {"walk 10", 0, 0, 0}, {"walk 40", 0, 0, 0}, {"seeks", m, 0, 0}};
    syscalls = 0;
    t0 = std::chrono::steady_clock::now();
    insert_rows(db, ins, n + 1, n + m, 1000);
    phases[0].secs = since(t0);
    phases[0].calls = syscalls;
    sqlite3_finalize(ins);

    long sum = 0;
    // INDEXED BY makes preparation fail if the named index cannot be used, which rules out a table
    // scan followed by a sort. Each index holds one column, so the other two are fetched from the
    // table row, as the engine's walk also reads whole records.
    const char* scans[] = {"SELECT k10, k40, num FROM t INDEXED BY i10 ORDER BY k10",
                           "SELECT k10, k40, num FROM t INDEXED BY i40 ORDER BY k40"};
    for (int w = 0; w < 2; ++w) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, scans[w], -1, &q, nullptr);
        syscalls = 0;
        t0 = std::chrono::steady_clock::now();
        long visited = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            sum += sqlite3_column_text(q, 0)[0] + sqlite3_column_text(q, 1)[0] + sqlite3_column_int(q, 2);
            ++visited;
        }
        phases[1 + w].secs = since(t0);
        phases[1 + w].calls = syscalls;
        phases[1 + w].ops = visited;
        sqlite3_finalize(q);
    }

    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT k10, k40, num FROM t WHERE k10 = ?", -1, &q, nullptr);
    char k10[16], k40[64], num[16];
    uint64_t r = 12345;
    long found = 0;
    syscalls = 0;
    t0 = std::chrono::steady_clock::now();
    for (long j = 0; j < m; ++j) {
        r = mix(r);
        values_of(1 + static_cast<long>(r % static_cast<uint64_t>(n + m)), k10, k40, num);
        sqlite3_bind_text(q, 1, k10, 10, SQLITE_STATIC);
        // One step is enough: if several rows shared a key, the lookup would still count once,
        // which keeps found comparable with m.
        if (sqlite3_step(q) == SQLITE_ROW) {
            ++found;
            sum += sqlite3_column_text(q, 1)[0];
        }
        // Needed before the next bind, because SQLite refuses to bind to a statement that is still
        // in the middle of a result.
        sqlite3_reset(q);
    }
    phases[3].secs = since(t0);
    phases[3].calls = syscalls;
    sqlite3_finalize(q);
    if (found != m) std::fprintf(stderr, "sqlite lookups found %ld of %ld\n", found, m);
    sqlite3_close(db);
    report("sqlite", phases, 4, setup);
    if (sum == 42) std::printf(" ");
}

int main(int argc, char** argv) {
    long n = argc > 1 ? std::atol(argv[1]) : 1000000;
    long m = argc > 2 ? std::atol(argv[2]) : 100000;
    std::string folder;
    if (argc > 3) {
        folder = argv[3];
    } else {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/ntx-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return 1;
        folder = tmpl;
    }
    // Both sides open their files by relative name, so the children depend on inheriting this
    // working directory.
    if (chdir(folder.c_str()) != 0) return 1;
    std::printf("records %ld, operations %ld, folder %s\n", n, m, folder.c_str());
    // Text still buffered at fork would be copied into each child and printed again when the child
    // flushes.
    std::fflush(stdout);
    // The sides run one after the other, each waited for, so they do not compete for processor or
    // disk. Each child also has its own copy of syscalls.
    for (int side = 0; side < 2; ++side) {
        pid_t child = fork();
        if (child == 0) {
            if (side == 0) run_trevik(n, m);
            else run_sqlite(n, m);
            // _exit does not flush stdio, so pending output would be lost without this. It also
            // ends the child here, before it could go round the loop and fork in turn.
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A side that was killed by a signal or exited with an error stops the run, so SQLite is
        // not measured after a failed engine run.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return 0;
}
