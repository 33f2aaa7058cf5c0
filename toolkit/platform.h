// What the engines and the programs ask of the operating system, in one place: files read and
// written at offsets, their size, flushing, mapping and locks, atomic replacement, interrupts,
// temporary names, time and the program's arguments. platform_posix.cpp serves it on Linux,
// platform_windows.cpp on Windows; the build takes one of them, and no other file of the
// system includes an operating system's header or asks which system it runs on.
//
// What both sides keep true:
// (1) A file is named by a UTF-8 path and held by an int handle (on Windows the C runtime's
//     descriptor over the system's handle, so that callers keep their types); -1 is none.
//     Handles are not inherited by programs the process starts.
// (2) Offsets and sizes are 64-bit off_t on both sides.
// (3) A failure is an errno value (EACCES, ENOENT, ENOSPC, EAGAIN...), returned or left in
//     errno as each routine says; the Windows side maps the system's codes onto those, so
//     callers and their messages do not depend on the system.
// (4) An open file may be renamed over or removed by this process while it is open, as on
//     POSIX (the Windows side shares deletion), and it stays usable until closed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

// ---- Files ------------------------------------------------------------------------------
// How os_open opens: reading and/or writing, creating a missing file, refusing one that
// exists (with OS_CREATE: the exclusive create temporary names rely on), emptying it.
// OS_NO_LINK: a path whose last name is a symbolic link is not followed (POSIX refuses it
// with ELOOP; Windows opens the link itself), so nothing is done to what it leads to.
enum { OS_READ = 1, OS_WRITE = 2, OS_CREATE = 4, OS_EXCLUSIVE = 8, OS_TRUNCATE = 16, OS_NO_LINK = 32 };

// Opens path as `how` says; a file it creates gets the default permissions (0666 less the
// umask). Returns the handle, or -1 with errno set (EEXIST for OS_EXCLUSIVE over a file).
int os_open(const char* path, int how);
// Closes the handle. 0, or -1 with errno set; the handle is gone either way.
int os_close(int fd);
// One read of up to n bytes at offset at, the handle's position unchanged; at below 0 reads
// at the handle's position and moves it on. Returns the bytes read, 0 at the end of the
// file, or -1 with errno set (EINTR: interrupted before any byte, worth another try).
ssize_t os_read(int fd, void* p, size_t n, off_t at);
// One write of up to n bytes at offset at (below 0: at the position, moved on), growing
// the file as needed. Returns the bytes written or -1 with errno set (EINTR as os_read).
ssize_t os_write(int fd, const void* p, size_t n, off_t at);
// Moves the handle's position, where reads and writes at a negative offset go, to at bytes
// from the start. at, or -1 with errno set.
off_t os_set_position(int fd, off_t at);
// The handle's position. -1 with errno set when it has none.
off_t os_position(int fd);
// The file's size into *size. 0, or the errno of the failure.
int os_size(int fd, off_t* size);
// Sets the file's size: cuts it, or grows it with zero bytes. The position is not moved.
// 0, or the errno (on Windows a cut below a window mapped with os_map fails: unmap first).
int os_truncate(int fd, off_t size);
// Sends the file's data and size to the disk and waits for them. 0, or the errno.
int os_flush(int fd);
// Sends the entries of the folder at path to the disk, so that a rename into it survives a
// crash. 0 also where the system has nothing to do (Windows: os_replace writes through;
// file systems that sync no folders); otherwise the errno.
int os_flush_folder(const char* path);
// Gives the file at `from` the name `to` in one step, replacing the file named `to`: a
// reader sees the old file or the new one, never neither. Windows writes the new name
// through to the disk before this returns; on POSIX os_flush_folder does. 0, or the errno.
int os_replace(const char* from, const char* to);
// Removes the file's name. 0, or the errno. Safe in an interrupt handler (os_on_interrupt).
int os_remove(const char* path);
// Gives the file created at fd the permissions of the regular file at path, where the
// system has them (Windows: nothing); a path that is missing, a link or no regular file
// gives nothing. So a replacement keeps the permissions of the file it replaces.
void os_copy_permissions(int fd, const char* path);
// The last name of path: what follows its last separator ('/'; on Windows also '\\', and
// the ':' of a drive), or path itself when it has none.
const char* os_last_name(const char* path);
// 1 when path names a regular file (a link counts as what it leads to), else 0.
int os_is_regular_file(const char* path);
// Calls each(path, arg) for every path the wildcard pattern matches, in no order, until
// each returns non-zero; returns that value, or 0 when none did or nothing matched. * and
// ? may stand in any part of the path; a name that begins with a point is matched only by
// a part that begins with one; a pattern without wildcards matches the path when it exists.
int os_each_match(const char* pattern, int (*each)(const char* path, void* arg), void* arg);
// Calls each(name, arg) for every entry of the folder at path but "." and "..", in no
// order, until each returns non-zero; returns that value, 0 when none did, or -1 when the
// folder cannot be read. The name is the entry's own, without the folder.
int os_each_name(const char* path, int (*each)(const char* name, void* arg), void* arg);
// 1 when the handle is a terminal or console (an error beep means something), else 0.
int os_is_terminal(int fd);
// Writes n bytes of UTF-8 text meant for a person to fd, all of them: to a Windows console
// as UTF-16 (WriteConsoleW), so that Cyrillic shows whatever the console's code page; to
// anything else (a file, a pipe, any POSIX handle) as the bytes given. 0, or the errno.
int os_write_text(int fd, const char* text, size_t n);

// Which file a handle holds: equal for two handles of one file, however it was named.
struct os_file_identity {
    uint64_t device;
    uint64_t file;
};
// The identity of the file at fd into *id. 0, or the errno.
int os_identity(int fd, os_file_identity* id);
// The identity of the file or folder at path (a link counts as what it leads to) into
// *id. 0, or the errno (ENOENT when there is none).
int os_path_identity(const char* path, os_file_identity* id);

// What one look at an open file tells: which file it is, its size, and when its data last
// changed, in nanoseconds since 1970 at the file system's resolution.
struct os_file_state {
    os_file_identity id;
    off_t size;
    int64_t modified_ns;
};
// The state of the file at fd into *out, from a single ask of the system. 0, or the errno.
int os_state(int fd, os_file_state* out);
// Sets when the file's data last changed to ns (since 1970), leaving its other times as
// they are. 0, or the errno.
int os_set_modified(int fd, int64_t ns);

// ---- Whole-file locks -------------------------------------------------------------------
// A lock belongs to the opened file behind a handle and its duplicates (os_duplicate), not
// to the process: two opens of one file in one process shut each other out. Locks are only
// among the programs that ask for them: reading and writing are never refused by one.

// A second handle of the same opened file, sharing its position and its lock. -1 with
// errno set when none can be had.
int os_duplicate(int fd);
// One try to lock the whole file, shared (exclusive 0) or exclusive, without waiting; a
// handle that holds a shared lock asks again to make it exclusive, and keeps it shared when
// that fails. 0; EAGAIN when another opened file's lock is in the way; ENOTSUP when the
// file system keeps no locks (the file is then used unlocked); or another errno.
int os_try_lock(int fd, int exclusive);
// Releases the lock taken through fd (or a duplicate of it). Nothing when none is held.
void os_unlock(int fd);

// ---- Faults made on purpose: what the tests show a failing disk or a kill does ---------
// Makes the handle `to` a duplicate of `from` (the same opened file, position and lock),
// closing what `to` held first, so that whoever keeps the number `to` reads and writes
// through `from`'s file from now on: how a test puts a handle that cannot read (or write)
// under an engine that holds `to`, as a failing disk would. Not inherited, as (1) says.
// Returns to, or -1 with errno set.
int os_duplicate_onto(int from, int to);
// Ends the process at once, as a kill from outside does (SIGKILL; TerminateProcess): no
// handler, no exit routine, no flushing of buffers, files and windows left as they are.
// The exit status its parent sees is not 0. Never returns.
[[noreturn]] void os_end_now(void);

// ---- The appending writer's window ------------------------------------------------------
// What offsets of a window are multiples of: the page size on POSIX, the allocation
// granularity (64 KB) on Windows.
off_t os_map_granularity(void);
// Grows the file from `from` to `to` bytes with the space taken on the disk now (zero
// bytes), so that a full disk or a size limit fails here and not in a later copy into a
// window. 1 when the space is had; 0 when it is not (the file may then be longer, with
// zero bytes, which the caller cuts).
int os_reserve(int fd, off_t from, off_t to);
// Maps len bytes of the file from offset at (a multiple of os_map_granularity) for reading
// and writing, shared with the file: a copy into the window is in the file for every
// reader once done, and reaches the disk with os_flush. large asks for large pages (only
// advice). The window, or null with errno set.
void* os_map(int fd, off_t at, size_t len, int large);
// Unmaps a window os_map returned (null: nothing).
void os_unmap(void* window, size_t len);
// Starts sending the file's bytes from..to to the disk without waiting. 0, or the errno of
// a failed writing the system reports (Windows: nothing; its cache writes behind alone).
int os_writeout_start(int fd, off_t from, off_t to);
// Sends the bytes from..to to the disk and waits until they are there, with any writing of
// them started before. 0, or the errno of a failed writing (Windows: nothing, as above).
int os_writeout_wait(int fd, off_t from, off_t to);
// Makes ready the catching of faults os_window_copy relies on; 1 when it is (at once on
// later calls), 0 when it cannot be, and then a window must not be copied into.
int os_catch_window_faults(void);
// Runs copy(to, bytes, n) into a window of os_map (len bytes from window) so that a page
// with no file under it (the file cut by another program) does not end the program: the
// page goes under a zero page of memory, the copy finishes there, and 0 is returned; 1
// when the copy met no such page. On Windows a mapped file cannot be cut below its
// windows, so a copy always returns 1.
int os_window_copy(char* window, size_t len, void (*copy)(char* to, const char* bytes, size_t n), char* to,
                   const char* bytes, size_t n);
// Lets the cached pages of the bytes from..to go, once they are on the disk (only advice).
void os_drop_cache(int fd, off_t from, off_t to);
// Asks for large pages under the memory at p, len bytes of whole pages from a page
// boundary (only advice; nothing where the system has no such advice). For buffers touched
// at random, where small pages cost a miss each.
void os_want_large_pages(void* p, size_t len);

// ---- Interrupts -------------------------------------------------------------------------
// Makes handler run when the user or the system asks the program to stop (SIGINT, SIGTERM,
// SIGHUP; Ctrl+C, Ctrl+Break, the console closed, logoff, shutdown). The handler may call
// only os_remove and read plain globals (it runs in a signal, or in a thread of its own on
// Windows); after it returns the program ends as the interrupt would have ended it.
void os_on_interrupt(void (*handler)(void));

// ---- Programs ---------------------------------------------------------------------------
// The exit status of a program from what std::system returned for it; -1 when it did not
// exit (killed by a signal) or could not be started.
int os_exit_status(int system_result);

// ---- Names, time, arguments -------------------------------------------------------------
// Six letters or digits, unlikely to repeat (from the system's random source, else from the
// process, the time and a counter), and a NUL. Uniqueness is the exclusive create's job.
void os_random_name(char out[7]);
// The process's number.
int os_process_id(void);
// 1 when no process has the number pid (it has ended, or never was), else 0: a process
// that exists but may not be looked at counts as running.
int os_process_gone(int pid);
// The monotonic clock in nanoseconds: never goes back, unrelated to the calendar.
long long os_monotonic_nanoseconds(void);
// Sleeps for at least the given milliseconds.
void os_sleep_milliseconds(long milliseconds);
// The local broken-down time of t into *out. 0, or -1 (out zeroed) when it has none.
int os_local_time(time_t t, struct tm* out);
// What each program does first, before it reads its arguments: os_utf8_arguments, and a
// file-size limit made to fail the write that passes it (EFBIG, reported as a full disk is)
// instead of ending the program in the middle of a record (POSIX ignores SIGXFSZ; Windows
// has no such limit). Standard output and error then end lines in a line feed alone on
// both systems (Windows' C runtime adds no carriage return).
void os_begin_program(int* argc, char*** argv);
// The program's arguments in UTF-8: on POSIX argv itself; on Windows the command line the
// system holds in UTF-16, converted once and kept for the process. *argc and *argv are
// replaced; the texts live as long as the process.
void os_utf8_arguments(int* argc, char*** argv);
// Overwrites with 'x' every occurrence of text (UTF-8) in the record of the command line the
// system keeps for this process and shows to other processes, where that record is not the
// arguments' own memory: Windows keeps the line it was started with in UTF-16 apart from the
// converted copy os_utf8_arguments gives. Nothing on POSIX, where overwriting the argument
// itself changes what others see. Call it before the text is overwritten in the argument.
void os_hide_in_command_line(const char* text);

// ---- The export run's files -------------------------------------------------------------
// What the export run and the database layer ask beyond the engines: what a path names,
// whether a file is locked by anyone, the full name of a folder, and the code pages of the
// tables it reads.

// What a path names, for os_path_kind.
enum { OS_NOTHING = 0, OS_REGULAR = 1, OS_FOLDER = 2, OS_OTHER_KIND = 3 };
// What the path names: nothing (missing, or it cannot be looked at), a regular file, a
// folder, or something else (a device, a pipe). A link counts as what it leads to unless
// how is OS_NO_LINK: then a link at the last name is OS_OTHER_KIND itself.
int os_path_kind(const char* path, int how);
// 1 when no opened file of the file at fd but fd's own holds a lock of it, shared or
// exclusive (os_try_lock), so that it is in no one's use; 0 when one does or it cannot be
// told. Asks without taking a lock: a handle opened for reading only is enough.
int os_lock_free(int fd);
// The absolute name of the existing file or folder at path, with links resolved, in UTF-8,
// to be given to free(); null with errno set when there is none.
char* os_real_path(const char* path);
// The characters of the single-byte code page `name` ("CP866", "CP1251", ...): for each
// byte, the UTF-8 of the one character it stands for alone in length[b] and bytes[b] (up
// to 4 bytes), length[b] 0 for a byte the system maps to none or to more than one. 1 when
// the system knows the page; 0 (nothing written) when it does not.
int os_code_page_table(const char* name, unsigned char length[256], char bytes[256][4]);
// Makes the calling thread's character type UTF-8, so that the C library's conversions of
// multibyte text in this thread (a driver manager's for drivers without wide entry points)
// take text as UTF-8, until os_thread_text_back(what this returned); the rest of the
// program is untouched. Windows: nothing (its driver manager converts by the system's code
// page, which no thread changes); null is returned.
void* os_thread_text_utf8(void);
// Gives the thread back the character type it had before os_thread_text_utf8 (null: nothing).
void os_thread_text_back(void* previous);
// The value of the environment variable `name` in UTF-8 (Windows keeps it in UTF-16), to
// be given to free(); null when it is not set.
char* os_environment(const char* name);
