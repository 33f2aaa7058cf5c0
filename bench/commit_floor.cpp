// The cost of committing every record on its own: N records of a given length written at
// the end of a file one write call each, as an export that commits every record must at
// least do, with nothing read or converted.
//   commit_floor RECORDS RECORD_LENGTH FILE
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: commit_floor RECORDS RECORD_LENGTH FILE\n");
        return 64;
    }
    long records = std::atol(argv[1]);
    long length = std::atol(argv[2]);
    int fd = open(argv[3], O_CREAT | O_TRUNC | O_RDWR, 0644);
    if (fd < 0 || records <= 0 || length <= 0) return 1;
    std::vector<char> record(static_cast<size_t>(length) + 1, ' ');
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < records; ++i)
        if (pwrite(fd, record.data(), record.size(), i * length) != static_cast<ssize_t>(record.size())) return 1;
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    close(fd);
    std::printf("%.3f\n", took.count());
    return 0;
}
