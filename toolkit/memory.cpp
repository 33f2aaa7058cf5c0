// The one allocation routine of the toolkit and the engines.
//
// Every block goes through here so that a test can make exactly one chosen allocation
// fail (mem_fail_at) and check that the failure is reported with its tag and code 8 and
// that nothing is then written through the missing block. The switch is process state
// and single-threaded, like the engines themselves.

#include <cstdlib>
#include <cstring>

#include "toolkit/toolkit.h"

static long fail_countdown = 0;  // 0: off; n: the n-th allocation from the arming fails
static long failures = 0;

// True when the switch says this allocation is the one to refuse.
static bool refuse_this_one() {
    if (fail_countdown <= 0) return false;
    if (--fail_countdown > 0) return false;
    ++failures;
    return true;
}

void mem_fail_at(long n) { fail_countdown = n > 0 ? n : 0; }

long mem_failures() { return failures; }

void* mem_alloc(size_t n) {
    if (refuse_this_one()) return nullptr;
    return std::malloc(n ? n : 1);
}

void* mem_calloc(size_t n) {
    if (refuse_this_one()) return nullptr;
    return std::calloc(n ? n : 1, 1);
}

void* mem_realloc(void* p, size_t n) {
    if (refuse_this_one()) return nullptr;
    return std::realloc(p, n ? n : 1);
}

void mem_free(void* p) { std::free(p); }
