// What tells one state of a table file's contents from another beyond the header's update
// stamp, which has one-second resolution and no hour: the file's modification time to the
// nanosecond, its size and its inode. An index keeps the identity its table had when the
// index was last made current (ntx/ntxopen.cpp); an open that finds the table otherwise
// rebuilds the index, so a table made anew in the same second, or changed in place by
// another program, is never served by an index of its earlier contents.
//
// What this file keeps true:
// (1) Every session of this engine that writes a table (creation, a close that writes the
//     header) leaves the file's modification time later than it was when the session
//     began, even when the file system's clock has not moved on between the two (its ticks
//     are milliseconds long): where it has not, the time is set one nanosecond past the
//     old one. So no two states this engine leaves behind share an identity, however
//     quickly they follow one another.
// (2) A copy of the file that keeps its contents but not its time or inode only costs a
//     rebuild of its indexes: the identity never takes a changed file for the same.
#pragma once

#include <cstdint>

struct Dbf_identity {
    int64_t sec;     // modification time: seconds
    int32_t nsec;    // and nanoseconds
    int64_t size;    // bytes
    uint64_t inode;
};

// The identity of the file open at fd as it is now. 0, or -1 when it cannot be had (*out
// is then zero, which no file has).
int dbf_identity_of(int fd, Dbf_identity* out);
// 1 when a and b name the same state of one file.
int dbf_identity_same(const Dbf_identity* a, const Dbf_identity* b);
// The modification time of the file open at fd, in nanoseconds since the epoch; -1 when it
// cannot be had. Taken before a session's first write, for dbf_identity_advance.
int64_t dbf_modified_ns(int fd);
// Called after the last write of a session that began when the file's time was before_ns:
// moves the time one nanosecond past before_ns when the writes did not move it past it.
// Nothing when before_ns is -1 or the time cannot be had or set.
void dbf_identity_advance(int fd, int64_t before_ns);
