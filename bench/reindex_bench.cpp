// Index build benchmark: Reindex over large tables against two yardsticks, on the same
// data in the same run.
//   floor   read the key bytes straight from the .dbf file, std::sort them with their
//           record numbers, write them out sequentially: the least any build must do;
//   sqlite  CREATE INDEX on the same column of an SQLite table holding the same rows.
// Each measurement runs in a child process, so its peak memory is its own.
//
//   reindex_bench [--records N[,N...]] [--repeat R] [--dir DIR] [--budget BYTES] [--keys K10,K40,N12] [--no-sqlite] [--verify]
//                 [--sort-modes] [--budget-check] [--keep]
// Keys: a 10-byte character field, a 40-byte character field, a 12-byte numeric field.
// --sort-modes times instead one 65-byte key (K40+K10+N12+@3K10) three ways: sorted in
// memory (a budget that holds every item), with the default budget (which four million
// such items overflow, so through the sort file), and in 16 MB of sort memory (an 8 MB
// half, as reindex --sort-memory 16M gives); each index is checked after its build.
// --budget-check times the default sort memory against memory mode and SQLite, by turns,
// for a 10-byte and the 65-byte key (see budget_check).
// --keep leaves the last table (BENCH.dbf) and index behind, for trevik-dbf to look at.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "dbf/dbf.h"
#include "ntx/ntx.h"
#include "ntx/verify.h"
#include "toolkit/little_endian.h"
#include "toolkit/toolkit.h"

namespace {

struct Key_column {
    const char* field;  // in the .dbf and the SQLite table
    int offset;         // in the record
    int length;
    bool numeric;
};

// Record: deleted mark, K10 C10, K40 C40, N12 N12,2.
const Key_column columns[] = {{"K10", 1, 10, false}, {"K40", 11, 40, false}, {"N12", 51, 12, true}};
const int record_length = 63;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void die(const char* what) {
    std::perror(what);
    std::exit(2);
}

// ---- Data ----------------------------------------------------------------------------------

void make_record(std::mt19937_64& rng, char* r) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    r[0] = ' ';
    for (int i = 0; i < 50; ++i) r[1 + i] = letters[rng() % 26];
    char num[16];
    std::snprintf(num, sizeof num, "%12.2f", static_cast<double>(rng() % 10000000000ULL) / 100.0);
    std::memcpy(r + 51, num, 12);
}

// Writes TABLE.dbf with n records: the header from Dbf_creat, then the records in big writes.
void make_table(const char* name, long n) {
    Dbf_creat(name, "K10,,C,10;K40,,C,40;N12,,N,12,2;");
    std::string file = std::string(name) + ".dbf";
    int fd = ::open(file.c_str(), O_RDWR);
    if (fd < 0) die("open table");
    unsigned char hdr[32];
    if (::pread(fd, hdr, 32, 0) != 32) die("read header");
    const int hdrlen = get_le16u(hdr + 8);
    if (get_le16u(hdr + 10) != record_length) die("record length");
    std::mt19937_64 rng(20261222);
    std::vector<char> chunk(static_cast<size_t>(record_length) * 65536);
    off_t at = hdrlen;
    for (long done = 0; done < n;) {
        long k = std::min<long>(65536, n - done);
        for (long i = 0; i < k; ++i) make_record(rng, chunk.data() + i * record_length);
        if (::pwrite(fd, chunk.data(), static_cast<size_t>(k) * record_length, at) < 0) die("write records");
        at += static_cast<off_t>(k) * record_length;
        done += k;
    }
    char end = 0x1A;
    if (::pwrite(fd, &end, 1, at) != 1) die("write end mark");
    hdr[4] = static_cast<unsigned char>(n & 0xFF);
    hdr[5] = static_cast<unsigned char>((n >> 8) & 0xFF);
    hdr[6] = static_cast<unsigned char>((n >> 16) & 0xFF);
    hdr[7] = static_cast<unsigned char>((n >> 24) & 0xFF);
    if (::pwrite(fd, hdr, 32, 0) != 32) die("write header");
    ::close(fd);
}

void make_sqlite(const char* table, const char* db_path) {
    ::unlink(db_path);
    sqlite3* db = nullptr;
    if (sqlite3_open(db_path, &db) != SQLITE_OK) die("sqlite open");
    sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE t(K10 TEXT, K40 TEXT, N12 REAL); BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?)", -1, &ins, nullptr);
    std::string file = std::string(table) + ".dbf";
    FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) die("open table");
    unsigned char hdr[32];
    if (std::fread(hdr, 1, 32, f) != 32) die("read header");
    const int hdrlen = get_le16u(hdr + 8);
    std::fseek(f, hdrlen, SEEK_SET);
    char r[record_length];
    while (std::fread(r, 1, record_length, f) == record_length && r[0] != 0x1A) {
        sqlite3_bind_text(ins, 1, r + 1, 10, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, r + 11, 40, SQLITE_TRANSIENT);
        char num[13];
        std::memcpy(num, r + 51, 12);
        num[12] = 0;
        sqlite3_bind_double(ins, 3, std::atof(num));
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    std::fclose(f);
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// ---- The three builds ----------------------------------------------------------------------

void floor_key(char* key, int len) {  // the numeric key text, as the index holds it
    int last = len - 1;
    while (last > 0 && key[last] == ' ') --last;
    for (int i = len - 1, j = last; i >= 0; --i, --j) key[i] = (j < 0 || key[j] == ' ') ? '0' : key[j];
}

template <int K>
void floor_build(const char* table, const Key_column& col, const char* out) {
    struct Item {
        char key[K];
        int32_t recno;
    };
    std::string file = std::string(table) + ".dbf";
    int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) die("open table");
    unsigned char hdr[32];
    if (::pread(fd, hdr, 32, 0) != 32) die("read header");
    const int hdrlen = get_le16u(hdr + 8);
    const long n = static_cast<uint32_t>(get_le32(hdr + 4));
    std::vector<Item> items(static_cast<size_t>(n));
    std::vector<char> chunk(static_cast<size_t>(record_length) * 16384);
    off_t at = hdrlen;
    for (long done = 0; done < n;) {
        long k = std::min<long>(16384, n - done);
        if (::pread(fd, chunk.data(), static_cast<size_t>(k) * record_length, at) < 0) die("read records");
        for (long i = 0; i < k; ++i) {
            Item& it = items[static_cast<size_t>(done + i)];
            std::memcpy(it.key, chunk.data() + i * record_length + col.offset, K);
            if (col.numeric) floor_key(it.key, K);
            it.recno = static_cast<int32_t>(done + i + 1);
        }
        at += static_cast<off_t>(k) * record_length;
        done += k;
    }
    ::close(fd);
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        int c = std::memcmp(a.key, b.key, K);
        return c != 0 ? c < 0 : a.recno < b.recno;
    });
    FILE* f = std::fopen(out, "wb");
    if (f == nullptr) die("open floor output");
    std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
    for (const Item& it : items) {
        std::fwrite(it.key, 1, K, f);
        std::fwrite(&it.recno, 1, 4, f);
    }
    std::fclose(f);
}

// Builds out.ntx over the table with the key expression, and checks it when asked (outside
// the timing of the callers that time only the build).
void build_index(const char* table, const char* expr, const char* out, bool verify) {
    if (Dbfuse(table, nullptr, nullptr, 0) == nullptr) die("Dbfuse");
    if (Reindex(expr, out, 100, -1) != 0) die("Reindex");
    if (verify) {
        char fault[256];
        if (Ntx_verify((std::string(out) + ".ntx").c_str(), fault, sizeof fault) != 0) {
            std::fprintf(stderr, "verify %s: %s\n", out, fault);
            std::exit(3);
        }
    }
    Dbf_close(nullptr);
}

void sqlite_drop(const char* db_path, const Key_column& col) {
    sqlite3* db = nullptr;
    if (sqlite3_open(db_path, &db) != SQLITE_OK) die("sqlite open");
    std::string drop = std::string("DROP INDEX IF EXISTS i_") + col.field;
    sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void sqlite_build(const char* db_path, const Key_column& col) {
    sqlite3* db = nullptr;
    if (sqlite3_open(db_path, &db) != SQLITE_OK) die("sqlite open");
    sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;", nullptr, nullptr, nullptr);
    std::string sql = std::string("CREATE INDEX i_") + col.field + " ON t(" + col.field + ")";
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        std::exit(2);
    }
    sqlite3_close(db);
}

// The 65-byte key of --sort-modes, and its sort item size.
const char wide_expr[] = "K40+K10+N12+@3K10";
const int wide_item = 65 + 4;

void reindex_build(const char* table, const Key_column& col, const char* out, bool verify) {
    build_index(table, col.field, out, verify);
}

void wide_build(const char* table, const char* out, long budget, bool verify) {
    Sort_budget = budget;
    build_index(table, wide_expr, out, verify);
}

// An index on columns of the SQLite table, named name, made or dropped (outside the timing).
void sqlite_index(const char* db_path, const std::string& name, const std::string& columns_list, bool make) {
    sqlite3* db = nullptr;
    if (sqlite3_open(db_path, &db) != SQLITE_OK) die("sqlite open");
    sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;", nullptr, nullptr, nullptr);
    const std::string sql = make ? "CREATE INDEX " + name + " ON t(" + columns_list + ")"
                                 : "DROP INDEX IF EXISTS " + name + "; VACUUM";
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        std::exit(2);
    }
    sqlite3_close(db);
}

// ---- Measuring -----------------------------------------------------------------------------

struct Result {
    double seconds;
    long peak_kb;
};

// Runs one build in a child process: its wall time, and its own peak resident memory.
// What the build would find left over from the run before (its output file, the index)
// is removed first, and what earlier runs wrote is flushed to disk, both outside the timing:
// every run builds from scratch on a quiet disk.
Result measure(const std::function<void()>& prepare, const std::function<void()>& build) {
    prepare();
    ::sync();  // the last run's writes go to disk now, not while this one is timed
    int pipefd[2];
    if (::pipe(pipefd) != 0) die("pipe");
    pid_t pid = ::fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        ::close(pipefd[0]);
        double t0 = now();
        build();
        double t = now() - t0;
        if (::write(pipefd[1], &t, sizeof t) != sizeof t) _exit(4);
        _exit(0);
    }
    ::close(pipefd[1]);
    double t = -1;
    if (::read(pipefd[0], &t, sizeof t) != sizeof t) t = -1;
    ::close(pipefd[0]);
    int status = 0;
    struct rusage usage;
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a build failed (status %d)\n", status);
        std::exit(2);
    }
    return {t, usage.ru_maxrss};
}

Result best_of(int repeat, const std::function<void()>& prepare, const std::function<void()>& build) {
    Result best{1e30, 0};
    for (int i = 0; i < repeat; ++i) {
        Result r = measure(prepare, build);
        if (r.seconds < best.seconds) best.seconds = r.seconds;
        best.peak_kb = std::max(best.peak_kb, r.peak_kb);
    }
    return best;
}

// Runs the builds by turns, repeat rounds of one each in order, so that a machine busy in
// one stretch slows them all alike; the best time of each, and its largest peak.
std::vector<Result> by_turns(int repeat, const std::vector<std::function<void()>>& prepare,
                             const std::vector<std::function<void()>>& build) {
    std::vector<Result> best(build.size(), Result{1e30, 0});
    for (int round = 0; round < repeat; ++round) {
        for (size_t i = 0; i < build.size(); ++i) {
            Result r = measure(prepare[i], build[i]);
            best[i].seconds = std::min(best[i].seconds, r.seconds);
            best[i].peak_kb = std::max(best[i].peak_kb, r.peak_kb);
        }
    }
    return best;
}

// --budget-check: what the default sort memory costs. For each size, a 10-byte key and (up
// to 4M records) the 65-byte key are built three ways by turns: with a budget whose one half
// holds every item (memory mode), with the default budget, and by SQLite's CREATE INDEX on
// the same columns; time and peak resident memory of each, and default / memory.
void budget_check(const std::vector<long>& sizes, int repeat, long default_budget) {
    std::printf("default sort budget %ld bytes per half; best of %d by turns; peak = largest resident set\n",
                default_budget, repeat);
    std::printf("%9s %4s %10s %9s %10s %9s %9s %10s %9s\n", "records", "key", "memory s", "peak MB", "default s",
                "peak MB", "/memory", "sqlite s", "peak MB");
    for (long n : sizes) {
        make_table("BENCH", n);
        make_sqlite("BENCH", "bench.sqlite");
        const struct {
            const char* name;
            const char* expr;
            int item;
            const char* sqlite_columns;
        } keys[] = {{"10", "K10", 14, "K10"}, {"65", wide_expr, wide_item, "K40,K10,N12"}};
        for (const auto& k : keys) {
            if (k.item == wide_item && n > 4000000) continue;
            const long all = static_cast<long>(n + 1) * k.item;
            const std::string expr = k.expr;
            const auto drop_ntx = [] { ::unlink("CHECK.ntx"); };
            std::vector<Result> r = by_turns(
                repeat,
                {drop_ntx, drop_ntx, [] { sqlite_index("bench.sqlite", "i_check", "", false); }},
                {[&] {
                     Sort_budget = all;
                     build_index("BENCH", expr.c_str(), "CHECK", false);
                 },
                 [&] {
                     Sort_budget = default_budget;
                     build_index("BENCH", expr.c_str(), "CHECK", false);
                 },
                 [&] { sqlite_index("bench.sqlite", "i_check", k.sqlite_columns, true); }});
            std::printf("%9ld %4s %10.3f %9.1f %10.3f %9.1f %9.2f %10.3f %9.1f\n", n, k.name, r[0].seconds,
                        r[0].peak_kb / 1024.0, r[1].seconds, r[1].peak_kb / 1024.0, r[1].seconds / r[0].seconds,
                        r[2].seconds, r[2].peak_kb / 1024.0);
            std::fflush(stdout);
        }
    }
    ::unlink("BENCH.dbf");
    ::unlink("bench.sqlite");
    ::unlink("CHECK.ntx");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes = {1000000, 4000000};
    int repeat = 3;
    bool verify = false;
    bool with_sqlite = true;
    bool sort_modes = false;
    bool budget_check_mode = false;
    bool keep = false;
    std::string keys = "K10,K40,N12";
    std::string dir = ".";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--records" && i + 1 < argc) {
            sizes.clear();
            for (char* p = argv[++i]; *p != '\0';) {
                sizes.push_back(std::strtol(p, &p, 10));
                if (*p == ',') ++p;
            }
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        } else if (a == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (a == "--budget" && i + 1 < argc) {
            Sort_budget = std::atol(argv[++i]);
        } else if (a == "--keys" && i + 1 < argc) {
            keys = argv[++i];
        } else if (a == "--no-sqlite") {
            with_sqlite = false;
        } else if (a == "--verify") {
            verify = true;
        } else if (a == "--sort-modes") {
            sort_modes = true;
        } else if (a == "--budget-check") {
            budget_check_mode = true;
        } else if (a == "--keep") {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: %s [--records N[,N...]] [--repeat R] [--dir DIR] [--budget BYTES] [--keys K10,K40,N12] [--no-sqlite] [--verify] [--sort-modes] [--budget-check] [--keep]\n", argv[0]);
            return 2;
        }
    }
    if (::chdir(dir.c_str()) != 0) die("chdir");
    if (budget_check_mode) {
        budget_check(sizes, repeat, Sort_budget);
        return 0;
    }
    if (sort_modes) {
        const long default_budget = Sort_budget;
        std::printf("65-byte key %s; best of %d; every index checked after its build\n", wide_expr, repeat);
        std::printf("%9s %-28s %12s %10s %9s %9s\n", "records", "sort", "half, bytes", "reindex s", "peak MB", "/memory");
        for (long n : sizes) {
            make_table("BENCH", n);
            const struct {
                const char* what;
                long budget;
            } modes[] = {{"memory (one half holds all)", static_cast<long>(n + 1) * wide_item},
                         {"default budget", default_budget},
                         {"sort memory 16M", 8L << 20}};
            double memory_seconds = 0;
            for (const auto& m : modes) {
                const bool file_mode = m.budget / wide_item < n;
                Result r = best_of(repeat, [] { ::unlink("WIDE.ntx"); }, [&] { wide_build("BENCH", "WIDE", m.budget, false); });
                measure([] { ::unlink("WIDE.ntx"); }, [&] { wide_build("BENCH", "WIDE", m.budget, true); });
                if (memory_seconds == 0) memory_seconds = r.seconds;
                std::printf("%9ld %-28s %12ld %10.3f %9.1f %9.2f  %s\n", n, m.what, m.budget, r.seconds, r.peak_kb / 1024.0,
                            r.seconds / memory_seconds, file_mode ? "file mode, verified" : "memory mode, verified");
                std::fflush(stdout);
            }
        }
        if (!keep) {
            ::unlink("BENCH.dbf");
            ::unlink("WIDE.ntx");
        }
        return 0;
    }
    std::printf("sort budget %ld bytes per half; best of %d; peak = largest resident set of the build's process\n",
                Sort_budget, repeat);
    std::printf("%9s %4s %10s %9s %10s %9s %10s %9s %8s %8s\n", "records", "key", "reindex s", "peak MB", "floor s",
                "peak MB", "sqlite s", "peak MB", "/floor", "/sqlite");
    double first_reindex[3] = {1, 1, 1};
    for (size_t si = 0; si < sizes.size(); ++si) {
        const long n = sizes[si];
        make_table("BENCH", n);
        if (with_sqlite) make_sqlite("BENCH", "bench.sqlite");
        for (size_t c = 0; c < 3; ++c) {
            const Key_column& col = columns[c];
            if (keys.find(col.field) == std::string::npos) continue;
            const std::string ntx = std::string(col.field) + ".ntx";
            Result re = best_of(
                repeat, [&] { ::unlink(ntx.c_str()); }, [&] { reindex_build("BENCH", col, col.field, false); });
            // The last build's index, checked outside the timing (in a child, like the builds).
            if (verify) measure([] {}, [&] { reindex_build("BENCH", col, col.field, true); });
            Result fl = best_of(repeat, [&] { ::unlink("floor.out"); }, [&] {
                if (col.length == 10) floor_build<10>("BENCH", col, "floor.out");
                else if (col.length == 40) floor_build<40>("BENCH", col, "floor.out");
                else floor_build<12>("BENCH", col, "floor.out");
            });
            Result sq = with_sqlite ? best_of(
                                          repeat, [&] { sqlite_drop("bench.sqlite", col); },
                                          [&] { sqlite_build("bench.sqlite", col); })
                                    : Result{0, 0};
            std::printf("%9ld %4s %10.3f %9.1f %10.3f %9.1f %10.3f %9.1f %8.2f %8.2f", n, col.field, re.seconds,
                        re.peak_kb / 1024.0, fl.seconds, fl.peak_kb / 1024.0, sq.seconds, sq.peak_kb / 1024.0,
                        re.seconds / fl.seconds, re.seconds / sq.seconds);
            if (si == 0) first_reindex[c] = re.seconds;
            else std::printf("   x%.2f of %ld", re.seconds / first_reindex[c], sizes[0]);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    if (keep) return 0;
    ::unlink("BENCH.dbf");
    ::unlink("bench.sqlite");
    ::unlink("floor.out");
    for (const Key_column& col : columns) ::unlink((std::string(col.field) + ".ntx").c_str());
    return 0;
}
