// String lists and 32-bit integer arrays, 1-based, each carrying its count in element 0.
//
// What these routines keep true:
//   (1) A list variable is null or a valid list: count+1 pointers, element 0 pointing at a
//       12-byte header "INI*" + the count left-aligned in 5 columns, elements 1..count
//       owned dynamic strings or null. An array variable is null or count+1 int32_t values
//       with the count in element 0.
//   (2) Every resize allocates the new block(s) exactly sized and moves the elements over;
//       there is no spare capacity.
//   (3) When a resize cannot get its blocks, the failure is reported (code 8), the old
//       collection is released and the variable becomes null, the same as a dynamic string
//       whose block could not be had: nothing is written through a missing block, nothing
//       leaks, and a caller that goes on finds no collection (M_COUNT and A_COUNT give -1)
//       rather than one shorter than it asked for.
//   (4) A negative count is taken as 0. Counts above 99,999 are kept as long as the header
//       can hold them (seven digits); a larger one is refused as the allocation failure it
//       would become.

#include <cstdio>
#include <cstring>

#include "toolkit/toolkit.h"

static const int header_size = 12;
static const int largest_count = 9999999;  // the most digits the 12-byte header can hold

int M_COUNT(char** list) {
    if (list == nullptr || list[0] == nullptr) return -1;
    if (std::strncmp(list[0], "INI", 3) != 0) return -1;
    return STRVAL(list[0] + 4);
}

void M_FREE(char*** list) {
    if (*list == nullptr) return;
    int count = M_COUNT(*list);
    for (int i = 0; i <= count; ++i) mem_free((*list)[i]);
    mem_free(*list);
    *list = nullptr;
}

char** M_ASIZE(char*** list, int n) {
    if (n < 0) n = 0;
    int old_count = M_COUNT(*list);
    char** fresh = nullptr;
    char* header = nullptr;
    if (n <= largest_count) {
        fresh = static_cast<char**>(mem_alloc((static_cast<size_t>(n) + 1) * sizeof(char*)));
        if (fresh != nullptr) header = static_cast<char*>(mem_alloc(header_size));
    }
    if (fresh == nullptr || header == nullptr) {
        SysError(fresh == nullptr ? "M_ASIZE-char**:" : "M_ASIZE-INI*:", 8);
        mem_free(fresh);
        M_FREE(list);
        return nullptr;
    }
    for (int i = 1; i <= n; ++i) fresh[i] = i <= old_count ? (*list)[i] : nullptr;
    for (int i = n + 1; i <= old_count; ++i) mem_free((*list)[i]);
    // The count is written as a normalised number, so zero leaves the five columns blank.
    if (n == 0) {
        std::snprintf(header, header_size, "INI*%-5s", "");
    } else {
        // n is at most largest_count here (the header was had only then); the remainder
        // says so to the compiler, which cannot see it and warns of a longer count.
        std::snprintf(header, header_size, "INI*%-5d", n % (largest_count + 1));
    }
    fresh[0] = header;
    if (old_count >= 0) {
        mem_free((*list)[0]);
        mem_free(*list);
    }
    *list = fresh;
    return fresh;
}

int M_ADD(char*** list, const char* t) {
    int count = M_COUNT(*list);
    if (count < 0) count = 0;
    if (M_ASIZE(list, count + 1) == nullptr) return -1;
    STRCPY(&(*list)[count + 1], t);  // on failure the new element stays null
    return count + 1;
}

int STRSPLIT(const char* t, char*** list, char c) {
    if (M_ASIZE(list, 0) == nullptr) return -1;
    if (t == nullptr) return 0;
    size_t len = std::strlen(t);
    size_t s = 0;
    char* piece = nullptr;
    while (s < len) {
        if (SUBSTRTO(t, &piece, static_cast<int>(s + 1), c) == nullptr) break;
        if (M_ADD(list, piece) < 0) break;
        s += std::strlen(piece) + 1;
    }
    STRFREE(&piece);
    return M_COUNT(*list);
}

int A_COUNT(const int32_t* a) { return a == nullptr ? -1 : a[0]; }

void A_FREE(int32_t** a) {
    if (*a != nullptr) mem_free(*a);
    *a = nullptr;
}

static int32_t* resize_array(int32_t** a, int n, const char* tag) {
    if (n < 0) n = 0;
    int old_count = A_COUNT(*a);
    int32_t* fresh = static_cast<int32_t*>(mem_alloc((static_cast<size_t>(n) + 1) * sizeof(int32_t)));
    if (fresh == nullptr) {
        SysError(tag, 8);
        A_FREE(a);
        return nullptr;
    }
    for (int i = 1; i <= n; ++i) fresh[i] = i <= old_count ? (*a)[i] : 0;
    fresh[0] = n;
    A_FREE(a);
    *a = fresh;
    return fresh;
}

int32_t* I_ASIZE(int32_t** a, int n) { return resize_array(a, n, "I_ASIZE-int*:"); }

int32_t* L_ASIZE(int32_t** a, int n) { return resize_array(a, n, "L_ASIZE-long*:"); }
