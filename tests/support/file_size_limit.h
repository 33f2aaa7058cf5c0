// A file-size limit for a scope: how the durability tests make a write fail as on a full
// disk. Linux only: Windows has no such limit (its tests need a small full disk instead).
#pragma once

#include <signal.h>
#include <sys/resource.h>

// A file-size limit for one scope, with the signal it raises ignored, so that a write past
// it fails with EFBIG as a write to a full disk fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_;
    sighandler_t old_signal_;
};
