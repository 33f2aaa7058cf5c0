// The external sort against an item order made independently of it. The input does not
// hold the items, which would be too few to reach the long runs: it chooses a run's shape
// (key length, item count up to 140,000, buffer budget and so mode, how many byte values
// the keys take and how long a prefix they share, how often a key repeats, record numbers
// rising or falling) and seeds the generator that draws the keys; what follows the
// parameters is laid over the first keys, so that chosen bytes reach the sort too. Every
// item must come back once, in item order, and the sort's own file must be gone at the end.
// A short sort of another key length runs first, so that the long runs of the merge (spread,
// not ordered through perm) meet whatever an earlier sort left, and a shared prefix of 4 or
// more bytes can be asked for, where keys compared over the wrong length look equal.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ntx/page.h"
#include "trevik.h"

static void quiet(const char*, int) {}

static const size_t parameter_bytes = 12;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < parameter_bytes) return 0;
    SysError_set_display(quiet);
    const int keylen = 1 + data[0] % 40;
    const int s = keylen + 4;
    int total = static_cast<int>((data[1] | (data[2] << 8) | (data[3] << 16)) % 140001);
    switch (data[4] % 5) {
        case 0: Sort_budget = 256L << 20; break;  // memory mode
        case 1: Sort_budget = 10240; break;       // the classic buffer
        case 2: Sort_budget = static_cast<long>(s) * (1000 + data[5] * 300); break;
        case 3: Sort_budget = static_cast<long>(s) * (66000 + data[5] * 500); break;  // long runs, merged
        default: {
            // Two long runs and a short one: the second long run is merged into the first
            // block with no short run sorted in between.
            const int cap = 66000 + (data[5] % 8) * 500;
            Sort_budget = static_cast<long>(s) * cap;
            total = 2 * cap + total % 4000;
        }
    }
    // Every flush rewrites the blocks after the first it concerns: with short blocks the
    // work grows with the square of the count, so those runs stay short.
    if (Sort_budget / s < 66000 && total > 20000) total %= 20001;
    const int alphabet = 1 + data[6];
    const int base = data[7];
    int prefix = data[8] % (keylen + 1);
    if ((data[10] & 2) && keylen > 4 && prefix < 4) prefix = 4 + data[8] % (keylen - 3);
    const int repeat = data[9];  // out of 256: how often a key is the one before it
    const bool falling = data[10] & 1;
    std::mt19937 rng(data[11]);

    // Items as the sort holds them, back to back: key bytes, then the record number.
    std::vector<unsigned char> items(static_cast<size_t>(total) * s);
    auto item = [&](int i) { return items.data() + static_cast<size_t>(i) * s; };
    for (int i = 0; i < total; ++i) {
        unsigned char* k = item(i);
        if (i > 0 && static_cast<int>(rng() % 256) < repeat) {
            std::memcpy(k, item(i - 1), static_cast<size_t>(keylen));
        } else {
            std::memset(k, base, static_cast<size_t>(prefix));
            for (int j = prefix; j < keylen; ++j) k[j] = static_cast<unsigned char>((base + rng() % alphabet) & 0xFF);
        }
        put_le32(k + keylen, falling ? total - i : i + 1);
    }
    size_t from = parameter_bytes;
    for (int i = 0; i < total && from < size; ++i)
        for (int j = 0; j < keylen && from < size; ++j) item(i)[j] = data[from++];

    Sort_ctl* ctl = nullptr;
    {
        const long budget = Sort_budget;
        Sort_budget = 10240;
        const int other = 1 + (keylen + data[9]) % 7;
        if (Sort_init(&ctl, 3, other) == 0) {
            const char zeros[8] = {};
            for (int i = 0; i < 3; ++i) Sort_add(ctl, zeros, 3 - i);
            --ctl->cur;
            if (ctl->cur >= 0) sort_flush(ctl);
        }
        Sort_end(&ctl);
        Sort_budget = budget;
    }
    if (Sort_init(&ctl, total, keylen) != 0) {
        Sort_end(&ctl);
        return 0;
    }
    for (int i = 0; i < total; ++i) Sort_add(ctl, reinterpret_cast<const char*>(item(i)), get_le32(item(i) + keylen));
    --ctl->cur;
    if (ctl->cur >= 0) sort_flush(ctl);
    Sort_rewind(ctl);

    // What comes back, and the item order made without a comparison: by record number
    // first, then by each key byte from the last to the first, every pass a stable count.
    // (Comparisons and memcmp calls are what the fuzzer traces, at great cost per call.)
    std::vector<unsigned char> back(items.size());
    size_t got = 0;
    for (;;) {
        Sort_next(ctl);
        if (ctl->at_end) break;
        if (got == static_cast<size_t>(total)) std::abort();
        std::memcpy(back.data() + got * s, ctl->item, static_cast<size_t>(s));
        ++got;
    }
    if (got != static_cast<size_t>(total)) std::abort();
    std::vector<int> order(static_cast<size_t>(total)), next(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) order[static_cast<size_t>(i)] = falling ? total - 1 - i : i;
    for (int j = keylen - 1; j >= 0; --j) {
        size_t count[257] = {0};
        for (int k = 0; k < total; ++k) ++count[item(order[static_cast<size_t>(k)])[j] + 1];
        for (int v = 0; v < 256; ++v) count[v + 1] += count[v];
        for (int k = 0; k < total; ++k) next[count[item(order[static_cast<size_t>(k)])[j]]++] = order[static_cast<size_t>(k)];
        order.swap(next);
    }
    std::vector<unsigned char> expected(items.size());
    for (int k = 0; k < total; ++k)
        std::memcpy(expected.data() + static_cast<size_t>(k) * s, item(order[static_cast<size_t>(k)]), static_cast<size_t>(s));
    if (back != expected) std::abort();
    const std::string sort_file = ctl->path;
    Sort_end(&ctl);
    struct stat st;
    if (!sort_file.empty() && ::stat(sort_file.c_str(), &st) == 0) std::abort();
    return 0;
}
