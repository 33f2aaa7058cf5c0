// Whole reads and writes of a file handle: the kernel may move fewer bytes than asked (large
// counts, pipes) or be interrupted by a signal before it moves any, and neither is the end
// of the file or a failure. Every loop of the engines that moves a block goes through these.
#pragma once

#include <sys/types.h>

#include <cstddef>

// The offset that means "where the handle is": the handle's position is used and moved on.
inline constexpr off_t at_position = -1;

// Reads n bytes into p from offset at (at_position or any negative offset: from the
// handle's position), going on after a short or interrupted read. Returns the bytes read: n,
// or fewer when the file ended first or a read failed.
size_t read_whole(int fd, void* p, size_t n, off_t at);
// Writes the n bytes at p to offset at (negative: at the handle's position), going on after
// a short or interrupted write. 0 when all are written; else the errno of the failure,
// ENOSPC for a write that moved nothing. What was written before stays.
int write_whole(int fd, const void* p, size_t n, off_t at);
// write_whole for a writer that reports only its first failure: while *failed is 0 the
// write is made, and a failure is reported through SysError_with_reason (text, code 3) and
// its errno kept in *failed; once *failed is set nothing more is written. 0, or -1.
int write_whole_reported(int fd, const void* p, size_t n, off_t at, int* failed, const char* text);
