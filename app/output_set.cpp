// The set a run replaces (see output_set.h).

#include "app/output_set.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "app/output_file.h"
#include "app/output_place.h"
#include "dbf/filelock.h"
#include "toolkit/codepage.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

namespace {

enum { LOCK_WAIT_MILLISECONDS = 5000, POLL_MILLISECONDS = 10 };

void report(const char* text, const std::string& file, int err) {
    SysError_with_reason((text + cp1251_from_utf8(file)).c_str(), 2, err);
}

// Whether `file` is NAME~XXXXXX.ext for one of `names`, XXXXXX six letters or digits and
// ext one a member has.
bool temporary_of(const std::string& file, const std::vector<std::string>& names) {
    static const char* const extensions[] = {".dbf", ".ntx", ".cpg"};
    for (const std::string& name : names) {
        if (file.size() != name.size() + 1 + 6 + 4 || file.compare(0, name.size(), name) != 0 ||
            file[name.size()] != '~')
            continue;
        bool letters = true;
        for (size_t i = name.size() + 1; i < name.size() + 7; ++i)
            letters = letters && ((file[i] >= 'A' && file[i] <= 'Z') || (file[i] >= 'a' && file[i] <= 'z') ||
                                  (file[i] >= '0' && file[i] <= '9'));
        if (!letters) continue;
        for (const char* ext : extensions)
            if (file.compare(file.size() - 4, 4, ext) == 0) return true;
    }
    return false;
}

}  // namespace

SetLock::~SetLock() {
    // Removed while still held: a run waiting on this file finds, once it has the lock,
    // that the name no longer leads to it, and takes the lock anew (Take).
    if (fd_ < 0) return;
    os_remove(name_.c_str());
    os_close(fd_);  // the lock goes with its only handle
}

bool SetLock::Take(const std::string& name, const std::string& shown) {
    name_ = name + ".lck";
    for (int waited = 0;;) {
        int fd = os_open(name_.c_str(), OS_READ | OS_WRITE | OS_CREATE | OS_NO_LINK);
        if (fd < 0) {
            SysError_with_reason(CreateFailureText(shown).c_str(), 2, errno);
            return false;
        }
        // The engine's kind of lock, so that the two see each other; a file system that
        // keeps no locks (ENOTSUP) leaves the set unlocked, as the engine does.
        int err = os_try_lock(fd, 1);
        if (err == 0 || err == ENOTSUP) {
            // The lock counts only on the file the name still leads to: the run before may
            // have removed this one while we waited for it. (The name was opened without
            // following a link, so a link now in its place leads elsewhere or is refused.)
            os_file_identity held, named;
            if (os_identity(fd, &held) == 0 && os_path_kind(name_.c_str(), OS_NO_LINK) == OS_REGULAR &&
                os_path_identity(name_.c_str(), &named) == 0 && held.device == named.device && held.file == named.file) {
                fd_ = fd;
                return true;
            }
            os_close(fd);
            continue;
        }
        os_close(fd);
        if (err != EAGAIN || waited >= LOCK_WAIT_MILLISECONDS) {
            SysError(("Таблицу " + cp1251_from_utf8(shown) + " уже выгружает другая программа").c_str(), 2);
            return false;
        }
        os_sleep_milliseconds(POLL_MILLISECONDS);
        waited += POLL_MILLISECONDS;
    }
}

namespace {

struct LeftoverSearch {
    const std::vector<std::string>& names;
    std::vector<std::string> found;  // own names, without the folder
};

int take_leftover(const char* name, void* arg) {
    LeftoverSearch* search = static_cast<LeftoverSearch*>(arg);
    if (temporary_of(name, search->names)) search->found.push_back(name);
    return 0;
}

}  // namespace

void RemoveLeftovers(const std::string& folder, const std::vector<std::string>& names) {
    LeftoverSearch search{names, {}};
    if (os_each_name(folder.empty() ? "." : folder.c_str(), take_leftover, &search) < 0) return;  // the run goes on
    for (const std::string& own : search.found) {
        std::string file = joined_path(folder, own);
        // Only regular files are opened: opening a pipe of such a name would wait for a
        // writer. A link is not followed, so nothing it leads to is touched.
        if (os_path_kind(file.c_str(), OS_NO_LINK) != OS_REGULAR) continue;
        int fd = os_open(file.c_str(), OS_READ | OS_NO_LINK);
        if (fd < 0) continue;
        // Asked, not taken: whether any lock of another holder, a run's or a reader's, is
        // on it. Asking needs no write access to the file.
        if (os_lock_free(fd)) os_remove(file.c_str());
        os_close(fd);
    }
}

SetMember::SetMember(std::string final_name, std::string temporary_name, std::string shown)
    : final_name_(std::move(final_name)), temporary_name_(std::move(temporary_name)), shown_(std::move(shown)) {
    RemoveOnInterrupt(temporary_name_);
}

SetMember::~SetMember() {
    ForgetOnInterrupt(temporary_name_);
    if (fd_ >= 0) {
        file_unlock(fd_);
        os_close(fd_);
    }
    if (!moved_) os_remove(temporary_name_.c_str());
}

bool SetMember::Hold() {
    fd_ = os_open(temporary_name_.c_str(), OS_READ | OS_WRITE | OS_NO_LINK);
    if (fd_ < 0) {
        report("Ошибка открытия файла ", shown_, errno);
        return false;
    }
    if (file_lock(fd_, temporary_name_.c_str(), 1, "SetMember") != 0) {
        os_close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

bool SetMember::Write(const std::string& bytes) {
    fd_ = os_open(temporary_name_.c_str(), OS_READ | OS_WRITE | OS_CREATE | OS_EXCLUSIVE | OS_NO_LINK);
    if (fd_ < 0 || file_lock(fd_, temporary_name_.c_str(), 1, "SetMember") != 0) {
        int err = errno;
        if (fd_ >= 0) os_close(fd_);
        fd_ = -1;
        report("Ошибка записи файла ", shown_, err);
        return false;
    }
    if (os_write(fd_, bytes.data(), bytes.size(), -1) != static_cast<ssize_t>(bytes.size())) {
        report("Ошибка записи файла ", shown_, errno ? errno : ENOSPC);
        return false;
    }
    return true;
}

bool SetMember::Flush() {
    int err = fd_ < 0 ? EBADF : os_flush(fd_);
    if (err == 0) return true;
    report("Ошибка записи файла на диск ", shown_, err);
    return false;
}

bool SetMember::Replaceable() const {
    if (os_path_kind(final_name_.c_str(), OS_NO_LINK) != OS_FOLDER) return true;
    report("Ошибка замены файла ", shown_, EISDIR);
    return false;
}

bool SetMember::Move() {
    if (int err = os_replace(temporary_name_.c_str(), final_name_.c_str())) {
        report("Ошибка замены файла ", shown_, err);
        return false;
    }
    moved_ = true;
    ForgetOnInterrupt(temporary_name_);
    return true;
}
