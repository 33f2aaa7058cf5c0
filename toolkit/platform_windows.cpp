// The operating system's services on Windows (platform.h), through the wide (UTF-16) API.
//
// What this side keeps true beyond the header's promises:
// (1) Files are opened with CreateFileW sharing reading, writing and deletion, and wrapped
//     in a C runtime descriptor (_open_osfhandle), so that an open file can be renamed over
//     or removed, as on POSIX, and callers keep int handles.
// (2) A positioned read or write puts the handle's position back, so that, as pread and
//     pwrite, it never moves the position that plain reads and writes use.
// (3) Windows' byte-range locks are enforced on reading and writing, so a lock over the
//     data would refuse this process's own second handle of the file. The whole-file lock
//     is therefore a lock of one byte far past any data a file of ours holds (kLockByte):
//     it shuts out other lockers and nothing else, as an advisory lock does. A change of a
//     held lock (shared to exclusive) is an unlock and a lock, which another process could
//     slip between; every change is made while holding a second far byte (kGateByte)
//     exclusively, which every locker takes first, so no one can.
// (4) The system's error codes are mapped onto errno values (errno_from), and the routines
//     that leave errno set do so.

#include "toolkit/platform.h"

#include <windows.h>
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

static_assert(sizeof(off_t) == 8, "the Windows build must compile with _FILE_OFFSET_BITS=64");

namespace {

int errno_from(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return ENOTSUP;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NO_UNICODE_TRANSLATION:
        return EILSEQ;
    case ERROR_USER_MAPPED_FILE:
        return EBUSY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
        return EINVAL;
    default:
        return EIO;
    }
}

int last_errno(void) { return errno_from(GetLastError()); }

// A read or write the handle was not opened for is refused with ERROR_ACCESS_DENIED; POSIX
// says EBADF, and the engines' reports show the reason, so it reads the same on both.
int io_errno(DWORD code) { return code == ERROR_ACCESS_DENIED ? EBADF : errno_from(code); }

// UTF-8 to UTF-16 for the wide API; false (errno EILSEQ) for a text that is no UTF-8.
bool to_wide(const char* text, std::wstring* out) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 0) {
        errno = EILSEQ;
        return false;
    }
    out->assign((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out->data(), n);
    out->resize((size_t)n - 1);
    return true;
}

std::string to_utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize((size_t)n - 1);
    return out;
}

HANDLE handle_of(int fd) { return (HANDLE)_get_osfhandle(fd); }

// Wraps a system handle in a descriptor that owns it; -1 (handle closed) when none is left.
int wrap(HANDLE h, int how) {
    int fd = _open_osfhandle((intptr_t)h, _O_BINARY | ((how & OS_WRITE) ? 0 : _O_RDONLY));
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

// Runs one read or write (move(h)) at offset at, or at the handle's position when at is
// below 0, and puts the position back after a positioned one, as (2) says. The position is
// moved there and back rather than handed over in an OVERLAPPED: the cost on Windows is one
// more call that stays in the process, while Wine answers every transfer given an
// OVERLAPPED with a round trip to its server (a completion check), which made the index
// tests under Wine some fifty times slower than native. The system's error is kept.
template <typename Move>
BOOL transfer_at(HANDLE h, off_t at, Move move) {
    if (at < 0) return move(h);
    LARGE_INTEGER zero = {}, position, to;
    to.QuadPart = at;
    if (!SetFilePointerEx(h, zero, &position, FILE_CURRENT) || !SetFilePointerEx(h, to, nullptr, FILE_BEGIN))
        return FALSE;
    BOOL ok = move(h);
    DWORD code = GetLastError();
    SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
    SetLastError(code);
    return ok;
}

OVERLAPPED at_offset(off_t at) {
    OVERLAPPED o = {};
    o.Offset = (DWORD)((uint64_t)at & 0xFFFFFFFFu);
    o.OffsetHigh = (DWORD)((uint64_t)at >> 32);
    return o;
}

// Counts above this are moved in more than one call (the system takes a DWORD).
const size_t kLargestCall = (size_t)1 << 30;

// See (3): far beyond the 2 GB a table or an index may hold, and below the largest offset
// any file system takes.
const uint64_t kLockByte = (uint64_t)1 << 62;
const uint64_t kGateByte = kLockByte + 1;

enum ByteLock { kLetGo, kShared, kExclusive };

// Takes one byte at offset at shared or exclusive, without waiting, or lets it go.
bool lock_byte(HANDLE h, uint64_t at, ByteLock how) {
    OVERLAPPED o = at_offset((off_t)at);
    if (how == kLetGo) return UnlockFileEx(h, 0, 1, 0, &o) != 0;
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (how == kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(h, flags, 0, 1, 0, &o) != 0;
}

int lock_failure(DWORD code) {
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return EAGAIN;
    return errno_from(code);  // ERROR_NOT_SUPPORTED and ERROR_INVALID_FUNCTION give ENOTSUP
}

// Windows' own wildcard match also tries the short 8.3 names and reads "*.*" as "*"; the
// names found are checked again here by the long name, with * and ? as on POSIX, but
// without regard to case, as the file system compares names.
bool wildcard_match(const wchar_t* pattern, const wchar_t* name) {
    if (*pattern == L'\0') return *name == L'\0';
    if (*pattern == L'*') {
        for (const wchar_t* n = name;; ++n) {
            if (wildcard_match(pattern + 1, n)) return true;
            if (*n == L'\0') return false;
        }
    }
    if (*name == L'\0') return false;
    if (*pattern != L'?' && CharUpperW((LPWSTR)(uintptr_t)*pattern) != CharUpperW((LPWSTR)(uintptr_t)*name))
        return false;
    return wildcard_match(pattern + 1, name + 1);
}

// One walk of os_each_match: the pattern's parts, each with the separator after it (none
// after the last), and whom to tell of each path that matches the whole pattern.
struct Walk {
    const std::vector<std::wstring>& parts;
    int (*each)(const char* path, void* arg);
    void* arg;
};

bool has_wildcard(const std::wstring& part) { return part.find_first_of(L"*?") != std::wstring::npos; }

// Matches parts[i..] below the folder `prefix` (empty: the current one). A part without
// wildcards is taken as it is and only the whole path is looked for, as glob does; a part
// with them lists the folder, and, as the shell does, matches a name that begins with a
// point only when the part begins with one.
int match_parts(const Walk& walk, const std::wstring& prefix, size_t i) {
    if (i == walk.parts.size()) {
        if (GetFileAttributesW(prefix.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
        return walk.each(to_utf8(prefix.c_str()).c_str(), walk.arg);
    }
    const std::wstring& part = walk.parts[i];
    bool last = i + 1 == walk.parts.size();
    if (!has_wildcard(part)) return match_parts(walk, prefix + part, i + 1);
    bool folder = part.back() == L'/' || part.back() == L'\\';  // only folders match "x*/"
    std::wstring name_pattern = folder ? part.substr(0, part.size() - 1) : part;
    std::wstring separator = folder ? part.substr(part.size() - 1) : std::wstring();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW((prefix + name_pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int result = 0;
    do {
        const wchar_t* name = found.cFileName;
        if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) continue;
        if (name[0] == L'.' && name_pattern[0] != L'.') continue;
        if (!wildcard_match(name_pattern.c_str(), name)) continue;
        if (folder && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        result = last ? walk.each(to_utf8((prefix + name + separator).c_str()).c_str(), walk.arg)
                      : match_parts(walk, prefix + name + separator, i + 1);
    } while (result == 0 && FindNextFileW(search, &found));
    FindClose(search);
    return result;
}

void (*interrupt_handler)(void) = nullptr;

// Runs in a thread of its own; returning FALSE hands the event on to the system's default
// handler, which ends the process as the event asks.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (interrupt_handler != nullptr) interrupt_handler();
        break;
    default:
        break;
    }
    return FALSE;
}

}  // namespace

// Windows refuses a folder where a file is asked for as access denied; said as POSIX says
// it (EISDIR), the reason names what is wrong with the path.
static bool is_folder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int os_open(const char* path, int how) {
    std::wstring wide;
    if (!to_wide(path, &wide)) return -1;
    DWORD access = ((how & OS_READ) ? GENERIC_READ : 0) | ((how & OS_WRITE) ? GENERIC_WRITE : 0);
    DWORD disposition = OPEN_EXISTING;
    if ((how & OS_CREATE) && (how & OS_EXCLUSIVE)) disposition = CREATE_NEW;
    else if ((how & OS_CREATE) && (how & OS_TRUNCATE)) disposition = CREATE_ALWAYS;
    else if (how & OS_CREATE) disposition = OPEN_ALWAYS;
    else if (how & OS_TRUNCATE) disposition = TRUNCATE_EXISTING;
    DWORD flags = FILE_ATTRIBUTE_NORMAL | ((how & OS_NO_LINK) ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = last_errno();
        if (errno == EACCES && is_folder(wide)) errno = EISDIR;
        return -1;
    }
    return wrap(h, how);
}

int os_close(int fd) { return _close(fd); }

ssize_t os_read(int fd, void* p, size_t n, off_t at) {
    DWORD got = 0;
    BOOL ok = transfer_at(handle_of(fd), at, [&](HANDLE h) {
        return ReadFile(h, p, (DWORD)(n < kLargestCall ? n : kLargestCall), &got, nullptr);
    });
    if (!ok) {
        DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return 0;
        errno = io_errno(code);
        return -1;
    }
    return (ssize_t)got;
}

ssize_t os_write(int fd, const void* p, size_t n, off_t at) {
    DWORD put = 0;
    BOOL ok = transfer_at(handle_of(fd), at, [&](HANDLE h) {
        return WriteFile(h, p, (DWORD)(n < kLargestCall ? n : kLargestCall), &put, nullptr);
    });
    if (!ok) {
        errno = io_errno(GetLastError());
        return -1;
    }
    return (ssize_t)put;
}

off_t os_set_position(int fd, off_t at) {
    LARGE_INTEGER to, now;
    to.QuadPart = at;
    if (!SetFilePointerEx(handle_of(fd), to, &now, FILE_BEGIN)) {
        errno = last_errno();
        return -1;
    }
    return (off_t)now.QuadPart;
}

off_t os_position(int fd) {
    LARGE_INTEGER zero = {}, now;
    if (!SetFilePointerEx(handle_of(fd), zero, &now, FILE_CURRENT)) {
        errno = last_errno();
        return -1;
    }
    return (off_t)now.QuadPart;
}

int os_size(int fd, off_t* size) {
    LARGE_INTEGER got;
    if (!GetFileSizeEx(handle_of(fd), &got)) return last_errno();
    *size = (off_t)got.QuadPart;
    return 0;
}

int os_truncate(int fd, off_t size) {
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(handle_of(fd), FileEndOfFileInfo, &end, sizeof end) ? 0 : last_errno();
}

int os_flush(int fd) { return FlushFileBuffers(handle_of(fd)) ? 0 : last_errno(); }

int os_flush_folder(const char* path) {
    (void)path;  // os_replace wrote the new name through
    return 0;
}

int os_replace(const char* from, const char* to) {
    std::wstring wide_from, wide_to;
    if (!to_wide(from, &wide_from) || !to_wide(to, &wide_to)) return EILSEQ;
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    const int code = last_errno();
    return code == EACCES && is_folder(wide_to) ? EISDIR : code;
}

int os_remove(const char* path) {
    std::wstring wide;
    if (!to_wide(path, &wide)) return EILSEQ;
    return DeleteFileW(wide.c_str()) ? 0 : last_errno();
}

void os_copy_permissions(int fd, const char* path) { (void)fd, (void)path; }

const char* os_last_name(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\' || (*c == ':' && c == path + 1)) name = c + 1;
    return name;
}

int os_is_regular_file(const char* path) {
    std::wstring wide;
    if (!to_wide(path, &wide)) return 0;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

int os_each_match(const char* pattern, int (*each)(const char* path, void* arg), void* arg) {
    std::wstring wide;
    if (!to_wide(pattern, &wide)) return 0;
    // The root is kept as written: a drive ("C:"), a share ("\\\\host\\share\\"), a
    // leading separator; the rest is parts, each with the separator written after it.
    size_t at = 0;
    if (wide.size() >= 2 && wide[1] == L':') at = 2;
    if (wide.compare(0, 2, L"\\\\") == 0 || wide.compare(0, 2, L"//") == 0) {
        size_t host = wide.find_first_of(L"/\\", 2);
        size_t share = host == std::wstring::npos ? host : wide.find_first_of(L"/\\", host + 1);
        at = share == std::wstring::npos ? wide.size() : share;
    }
    while (at < wide.size() && (wide[at] == L'/' || wide[at] == L'\\')) ++at;
    std::vector<std::wstring> parts;
    for (size_t from = at; from < wide.size();) {
        size_t cut = wide.find_first_of(L"/\\", from);
        if (cut == std::wstring::npos) cut = wide.size() - 1;
        parts.push_back(wide.substr(from, cut + 1 - from));
        from = cut + 1;
    }
    Walk walk = {parts, each, arg};
    return match_parts(walk, wide.substr(0, at), 0);
}

int os_each_name(const char* path, int (*each)(const char* name, void* arg), void* arg) {
    std::wstring wide;
    if (!to_wide(path, &wide)) return -1;
    if (!wide.empty() && wide.back() != L'\\' && wide.back() != L'/') wide += L'\\';
    wide += L'*';
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(wide.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
    int result = 0;
    do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
        result = each(to_utf8(found.cFileName).c_str(), arg);
    } while (result == 0 && FindNextFileW(h, &found));
    FindClose(h);
    return result;
}

int os_is_terminal(int fd) {
    DWORD mode;
    return GetConsoleMode(handle_of(fd), &mode) ? 1 : 0;
}

int os_write_text(int fd, const char* text, size_t n) {
    HANDLE h = handle_of(fd);
    DWORD mode;
    if (GetConsoleMode(h, &mode)) {
        // Malformed UTF-8 shows as replacement characters rather than not at all.
        int wide_n = n == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, text, (int)n, nullptr, 0);
        std::wstring wide((size_t)wide_n, L'\0');
        if (wide_n > 0) MultiByteToWideChar(CP_UTF8, 0, text, (int)n, wide.data(), wide_n);
        for (size_t done = 0; done < wide.size();) {
            DWORD put = 0;
            DWORD want = (DWORD)(wide.size() - done < 16384 ? wide.size() - done : 16384);
            if (!WriteConsoleW(h, wide.data() + done, want, &put, nullptr)) return last_errno();
            if (put == 0) return EIO;
            done += put;
        }
        return 0;
    }
    for (size_t done = 0; done < n;) {
        DWORD put = 0;
        DWORD want = (DWORD)(n - done < kLargestCall ? n - done : kLargestCall);
        if (!WriteFile(h, text + done, want, &put, nullptr)) return last_errno();
        if (put == 0) return ENOSPC;
        done += put;
    }
    return 0;
}

int os_identity(int fd, os_file_identity* id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_of(fd), &info)) return last_errno();
    id->device = info.dwVolumeSerialNumber;
    id->file = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return 0;
}

// FILETIME counts 100 ns steps since 1601; the layer counts nanoseconds since 1970.
static const int64_t kFrom1601 = 116444736000000000LL;

int os_path_identity(const char* path, os_file_identity* id) {
    std::wstring wide;
    if (!to_wide(path, &wide)) return EILSEQ;
    // No access asked: the identity needs none; backup semantics open folders too.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_errno();
    BY_HANDLE_FILE_INFORMATION info;
    int err = GetFileInformationByHandle(h, &info) ? 0 : last_errno();
    CloseHandle(h);
    if (err != 0) return err;
    id->device = info.dwVolumeSerialNumber;
    id->file = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return 0;
}

int os_state(int fd, os_file_state* out) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_of(fd), &info)) return last_errno();
    out->id.device = info.dwVolumeSerialNumber;
    out->id.file = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    out->size = (off_t)(((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow);
    int64_t steps = (int64_t)(((uint64_t)info.ftLastWriteTime.dwHighDateTime << 32) | info.ftLastWriteTime.dwLowDateTime);
    out->modified_ns = (steps - kFrom1601) * 100;
    return 0;
}

int os_set_modified(int fd, int64_t ns) {
    // Rounded up to the system's 100 ns, so that a later time stays later.
    uint64_t steps = (uint64_t)((ns + 99) / 100 + kFrom1601);
    FILETIME written;
    written.dwLowDateTime = (DWORD)(steps & 0xFFFFFFFFu);
    written.dwHighDateTime = (DWORD)(steps >> 32);
    return SetFileTime(handle_of(fd), nullptr, nullptr, &written) ? 0 : last_errno();
}

int os_duplicate(int fd) {
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle_of(fd), GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        errno = last_errno();
        return -1;
    }
    return wrap(own, OS_READ | OS_WRITE);
}

int os_try_lock(int fd, int exclusive) {
    HANDLE h = handle_of(fd);
    if (!lock_byte(h, kGateByte, kExclusive)) return lock_failure(GetLastError());
    // Whatever this handle held goes first: Windows takes no second lock of a byte from
    // the handle that holds it, and turns no shared lock into an exclusive one.
    bool held = lock_byte(h, kLockByte, kLetGo);
    int err = 0;
    if (!lock_byte(h, kLockByte, exclusive ? kExclusive : kShared)) {
        err = lock_failure(GetLastError());
        // Only shared locks can have been in the way of a held lock: an exclusive one
        // would have needed the gate, which is ours.
        if (held) lock_byte(h, kLockByte, kShared);
    }
    lock_byte(h, kGateByte, kLetGo);
    return err;
}

void os_unlock(int fd) { lock_byte(handle_of(fd), kLockByte, kLetGo); }

int os_duplicate_onto(int from, int to) {
    if (_dup2(from, to) != 0) return -1;
    // The runtime's duplicate is inheritable; the layer's handles are not.
    SetHandleInformation(handle_of(to), HANDLE_FLAG_INHERIT, 0);
    return to;
}

void os_end_now(void) {
    TerminateProcess(GetCurrentProcess(), 137);  // the code a shell shows for a SIGKILL
    for (;;) Sleep(INFINITE);                       // the termination completes meanwhile
}

off_t os_map_granularity(void) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return (off_t)info.dwAllocationGranularity;
}

int os_reserve(int fd, off_t from, off_t to) {
    (void)from;  // the file is from bytes long; setting its end takes the space between
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = to;
    return SetFileInformationByHandle(handle_of(fd), FileEndOfFileInfo, &end, sizeof end) ? 1 : 0;
}

void* os_map(int fd, off_t at, size_t len, int large) {
    (void)large;  // large pages of a file mapping need a privilege users do not hold
    // A mapping of the file's present size: a larger one would grow the file.
    HANDLE mapping = CreateFileMappingW(handle_of(fd), nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (mapping == nullptr) {
        errno = last_errno();
        return nullptr;
    }
    void* window = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, (DWORD)((uint64_t)at >> 32),
                                 (DWORD)((uint64_t)at & 0xFFFFFFFFu), len);
    DWORD code = GetLastError();
    CloseHandle(mapping);  // the view keeps the mapping alive
    if (window == nullptr) errno = errno_from(code);
    return window;
}

void os_unmap(void* window, size_t len) {
    (void)len;
    if (window != nullptr) UnmapViewOfFile(window);
}

int os_writeout_start(int fd, off_t from, off_t to) {
    (void)fd, (void)from, (void)to;
    return 0;
}

int os_writeout_wait(int fd, off_t from, off_t to) {
    (void)fd, (void)from, (void)to;
    return 0;
}

// The system refuses to cut a file below a mapped window of it (ERROR_USER_MAPPED_FILE),
// so no page of a window loses its file: nothing to catch.
int os_catch_window_faults(void) { return 1; }

int os_window_copy(char* window, size_t len, void (*copy)(char* to, const char* bytes, size_t n), char* to,
                   const char* bytes, size_t n) {
    (void)window, (void)len;
    copy(to, bytes, n);
    return 1;
}

void os_drop_cache(int fd, off_t from, off_t to) { (void)fd, (void)from, (void)to; }

void os_want_large_pages(void* p, size_t len) { (void)p, (void)len; }

void os_on_interrupt(void (*handler)(void)) {
    interrupt_handler = handler;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

int os_exit_status(int system_result) { return system_result; }

void os_random_name(char out[7]) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        static unsigned counter = 0;
        unsigned v = (unsigned)GetCurrentProcessId() * 2654435761u + (unsigned)GetTickCount() + counter++ * 40503u;
        for (unsigned char& b : bytes) b = (unsigned char)((v = v * 1103515245u + 12345u) >> 16);
    }
    for (int i = 0; i < 6; ++i) out[i] = letters[bytes[i] % (sizeof letters - 1)];
    out[6] = '\0';
}

int os_process_id(void) { return (int)GetCurrentProcessId(); }

int os_process_gone(int pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD)pid);
    if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    DWORD code = 0;
    int ended = GetExitCodeProcess(h, &code) && code != STILL_ACTIVE;
    CloseHandle(h);
    return ended;
}

long long os_monotonic_nanoseconds(void) {
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    long long f = frequency.QuadPart;
    return now.QuadPart / f * 1000000000LL + now.QuadPart % f * 1000000000LL / f;
}

void os_sleep_milliseconds(long milliseconds) {
    // Sleep may wake up to a clock tick early; the monotonic clock decides.
    long long until = os_monotonic_nanoseconds() + (long long)milliseconds * 1000000;
    for (;;) {
        long long left = until - os_monotonic_nanoseconds();
        if (left <= 0) return;
        Sleep((DWORD)((left + 999999) / 1000000));
    }
}

void os_begin_program(int* argc, char*** argv) {
    os_utf8_arguments(argc, argv);
    // Lines end in a line feed as on POSIX, in a file or a pipe as on a console: the C
    // runtime would otherwise add a carriage return to every one printed through stdio.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

int os_local_time(time_t t, struct tm* out) {
    if (localtime_s(out, &t) == 0) return 0;
    std::memset(out, 0, sizeof *out);
    return -1;
}

void os_utf8_arguments(int* argc, char*** argv) {
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) return;
    // Kept for the life of the process, as argv is.
    char** args = new char*[(size_t)n + 1];
    for (int i = 0; i < n; ++i) {
        std::string text = to_utf8(wide[i]);
        args[i] = new char[text.size() + 1];
        std::memcpy(args[i], text.c_str(), text.size() + 1);
    }
    args[n] = nullptr;
    LocalFree(wide);
    *argc = n;
    *argv = args;
}

// GetCommandLineW gives the process's own record of its command line, the one other
// programs read to list it; the UTF-8 arguments are a copy, so hiding those hides nothing.
void os_hide_in_command_line(const char* text) {
    std::wstring wide;
    if (!to_wide(text, &wide) || wide.empty()) return;
    wchar_t* line = GetCommandLineW();
    for (wchar_t* at = std::wcsstr(line, wide.c_str()); at != nullptr;
         at = std::wcsstr(at + wide.size(), wide.c_str()))
        for (size_t i = 0; i < wide.size(); ++i) at[i] = L'x';
}

// ---- The export run's files ----------------------------------------------------------------

int os_path_kind(const char* path, int how) {
    std::wstring wide;
    if (!to_wide(path, &wide)) return OS_NOTHING;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return OS_NOTHING;
    if ((how & OS_NO_LINK) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return OS_OTHER_KIND;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // The attributes above are the link's own; what it leads to decides.
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return OS_FOLDER;
        HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return OS_NOTHING;
        CloseHandle(h);
        return OS_FOLDER;
    }
    return (attributes & FILE_ATTRIBUTE_DEVICE) ? OS_OTHER_KIND : OS_REGULAR;
}

int os_lock_free(int fd) {
    // The lock is the far byte of (3): free when it can be had exclusively now, taken and
    // let go at once. The gate first, so that a holder turning a shared lock into an
    // exclusive one, which lets the byte go for a moment, is not taken for none.
    HANDLE h = handle_of(fd);
    if (!lock_byte(h, kGateByte, kExclusive)) return 0;
    bool unheld = lock_byte(h, kLockByte, kExclusive);
    if (unheld) lock_byte(h, kLockByte, kLetGo);
    lock_byte(h, kGateByte, kLetGo);
    return unheld;
}

char* os_real_path(const char* path) {
    std::wstring wide;
    if (!to_wide(path, &wide)) return nullptr;
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = last_errno();
        return nullptr;
    }
    std::wstring found(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, found.data(), (DWORD)found.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= found.size()) {
        found.assign((size_t)n + 1, L'\0');
        n = GetFinalPathNameByHandleW(h, found.data(), (DWORD)found.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    int err = n == 0 ? last_errno() : 0;
    CloseHandle(h);
    if (err != 0) {
        errno = err;
        return nullptr;
    }
    found.resize(n);
    // The system answers in its long-path form: \\?\C:\... or \\?\UNC\server\share\...
    if (found.compare(0, 8, L"\\\\?\\UNC\\") == 0) found = L"\\" + found.substr(7);
    else if (found.compare(0, 4, L"\\\\?\\") == 0) found = found.substr(4);
    std::string text = to_utf8(found.c_str());
    char* out = (char*)std::malloc(text.size() + 1);
    if (out == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

namespace {

// The number of the code page a name stands for (CP866, IBM866, WINDOWS-1251, KOI8-R,
// ISO-8859-5: the names the callers pass), or 0.
UINT code_page_number(const char* name) {
    static const struct {
        const char* prefix;
        UINT base;
    } numbered[] = {{"CP", 0}, {"IBM", 0}, {"WINDOWS-", 0}, {"ISO-8859-", 28590}};
    for (const auto& n : numbered) {
        size_t length = std::strlen(n.prefix);
        if (std::strncmp(name, n.prefix, length) != 0 || name[length] == '\0') continue;
        UINT number = 0;
        for (const char* c = name + length; *c != '\0'; ++c) {
            if (*c < '0' || *c > '9' || number > 100000) return 0;
            number = number * 10 + (UINT)(*c - '0');
        }
        return n.base + number;
    }
    if (std::strcmp(name, "KOI8-R") == 0) return 20866;
    if (std::strcmp(name, "KOI8-U") == 0) return 21866;
    return 0;
}

}  // namespace

int os_code_page_table(const char* name, unsigned char length[256], char bytes[256][4]) {
    UINT page = code_page_number(name);
    if (page == 0 || page == CP_UTF8 || !IsValidCodePage(page)) return 0;
    for (int b = 0; b < 256; ++b) {
        length[b] = 0;
        char in = (char)b;
        wchar_t wide[3];
        int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, &in, 1, wide, 2);
        // One character: one UTF-16 unit, or a pair of surrogates.
        bool one = n == 1 ? !(wide[0] >= 0xD800 && wide[0] <= 0xDFFF)
                          : n == 2 && wide[0] >= 0xD800 && wide[0] <= 0xDBFF && wide[1] >= 0xDC00 && wide[1] <= 0xDFFF;
        if (!one) continue;
        // Windows fills the holes of its tables (CP1251's 0x98) with the C1 control of the
        // byte's own value, where the code page defines no character: a hole, as POSIX's
        // iconv says. (The ISO 8859 pages, which define those controls, lose them here.)
        if (n == 1 && b >= 0x80 && b <= 0x9F && wide[0] == (wchar_t)b) continue;
        char out[4];
        int made = WideCharToMultiByte(CP_UTF8, 0, wide, n, out, sizeof out, nullptr, nullptr);
        if (made <= 0) continue;
        std::memcpy(bytes[b], out, (size_t)made);
        length[b] = (unsigned char)made;
    }
    return 1;
}

void* os_thread_text_utf8(void) { return nullptr; }

void os_thread_text_back(void* previous) { (void)previous; }

char* os_environment(const char* name) {
    std::wstring wide;
    if (!to_wide(name, &wide)) return nullptr;
    const wchar_t* value = _wgetenv(wide.c_str());
    if (value == nullptr) return nullptr;
    std::string text = to_utf8(value);
    char* out = (char*)std::malloc(text.size() + 1);
    if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}
