// Table engine throughput: appends N records of a 5-field table (89-byte records) the way
// the export does (blank, five Putfld, Dbfappend with its commit), then reads them all back
// in record order with Ntxtop/Ntxskip and Getfld of every field, and compares the read with
// one plain sequential read() of the same file, the floor any reader of it stands on.
// Peak memory is sampled after a tenth of the appends and at the end of each pass: equal
// figures show that memory does not grow with the table.
//
//   dbf_bench [records, default 1000000] [folder for the table, default a fresh /tmp one]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/little_endian.h"
#include "trevik.h"

static double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

static long peak_kb() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The five values of record i, as the export lays them out.
static void values_of(long i, char* name, char* city, char* qty, char* price, char* date) {
    std::snprintf(name, 48, "CUSTOMER %09ld", i);
    std::snprintf(city, 24, "CITY %ld", i % 977);
    std::snprintf(qty, 16, "%8ld", i % 100000);
    std::snprintf(price, 16, "%12.2f", (double)(i % 1000003) / 100.0);
    std::snprintf(date, 16, "%04ld%02ld%02ld", 1990 + i % 30, 1 + i % 12, 1 + i % 28);
}

// Reads the whole file with read() in blocks of `block` bytes; returns the bytes read.
static long long plain_read(const char* file, size_t block, double* took) {
    std::vector<char> buf(block);
    auto t0 = std::chrono::steady_clock::now();
    int fd = open(file, O_RDONLY);
    long long total = 0;
    ssize_t n;
    unsigned sum = 0;
    while ((n = read(fd, buf.data(), block)) > 0) {
        total += n;
        sum += (unsigned char)buf[0];
    }
    close(fd);
    *took = seconds_since(t0);
    if (sum == 1) std::printf(" ");  // keeps the loop from being optimised away
    return total;
}

int main(int argc, char** argv) {
    long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string folder;
    if (argc > 2) {
        folder = argv[2];
    } else {
        char tmpl[] = "/tmp/trevik-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return 1;
        folder = tmpl;
    }
    if (chdir(folder.c_str()) != 0) return 1;

    Dbf_creat("bench", "NAME,,C,40;CITY,,C,20;QTY,,N,8;PRICE,,N,12,2;DT,,D");
    if (Dbfuse("bench", nullptr, nullptr, 0) == nullptr) return 1;
    int reclen = get_le16(Cur_db->hdr + 10);
    long peak_start = peak_kb();

    char name[48], city[24], qty[16], price[16], date[16];
    long peak_tenth = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (long i = 1; i <= records; ++i) {
        values_of(i, name, city, qty, price, date);
        Dbfblank();
        Putfld("", 1, name);
        Putfld("", 2, city);
        Putfld("", 3, qty);
        Putfld("", 4, price);
        Putfld("", 5, date);
        Dbfappend();
        if (i == records / 10) peak_tenth = peak_kb();
    }
    double append_s = seconds_since(t0);
    Dbf_close(nullptr);
    long peak_append = peak_kb();

    struct stat st;
    stat("bench.dbf", &st);

    // Read back in record order, checking every value.
    t0 = std::chrono::steady_clock::now();
    if (Dbfuse("bench", nullptr, nullptr, 0) == nullptr) return 1;
    long seen = 0, wrong = 0;
    for (Ntxtop(); !Eof(); Ntxskip(1)) {
        ++seen;
        const char* n1 = Getfld("", 1);
        const char* n3 = Getfld("", 3);
        const char* n5 = Getfld("", 5);
        Getfld("", 2);
        Getfld("", 4);
        // Cheap spot checks on every record; a full comparison every 1000th.
        if (n1[0] != 'C' || n3[7] == '\0' || n5[8] != '\0') ++wrong;
        if (seen % 1000 == 0) {
            values_of(seen, name, city, qty, price, date);
            if (std::strncmp(Getfld("", 1), name, std::strlen(name)) || std::strcmp(Getfld("", 3), qty) ||
                std::strcmp(Getfld("", 4), price) || std::strcmp(Getfld("", 5), date))
                ++wrong;
        }
    }
    double read_s = seconds_since(t0);
    Dbf_close(nullptr);
    long peak_read = peak_kb();

    double floor_big_s = 0, floor_engine_s = 0;
    long long bytes = plain_read("bench.dbf", 1 << 20, &floor_big_s);
    size_t engine_block = (size_t)reclen * (2048 / reclen + 1);
    plain_read("bench.dbf", engine_block, &floor_engine_s);

    std::printf("records %ld, record length %d, file %.1f MB (%lld bytes read back plainly)\n", records, reclen,
                st.st_size / 1e6, bytes);
    std::printf("append  (Dbfblank, 5 x Putfld, Dbfappend): %.3f s, %.0f records/s\n", append_s, records / append_s);
    std::printf("read    (Ntxtop/Ntxskip, 5 x Getfld):      %.3f s, %.0f records/s, %ld records, %ld wrong\n", read_s,
                seen / read_s, seen, wrong);
    std::printf("floor   (read(), 1 MiB blocks):            %.3f s, %.0f records/s, %.0f MB/s\n", floor_big_s,
                records / floor_big_s, bytes / floor_big_s / 1e6);
    std::printf("floor   (read(), %zu-byte engine blocks):  %.3f s, %.0f records/s\n", engine_block, floor_engine_s,
                records / floor_engine_s);
    std::printf("peak RSS: %ld KB at open, %ld KB after 1/10 of the appends, %ld KB after all, %ld KB after the read\n",
                peak_start, peak_tenth, peak_append, peak_read);
    unlink("bench.dbf");
    if (argc <= 2) rmdir(folder.c_str());
    return seen == records && wrong == 0 ? 0 : 1;
}
