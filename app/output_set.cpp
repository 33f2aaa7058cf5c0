// The set a run replaces (see output_set.h).

#include "app/output_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "app/output_file.h"
#include "dbf/filelock.h"
#include "toolkit/codepage.h"
#include "toolkit/toolkit.h"

namespace {

enum { LOCK_WAIT_MILLISECONDS = 5000, POLL_MILLISECONDS = 10 };

void report(const char* text, const std::string& file, int err) {
    SysError_with_reason((text + cp1251_from_utf8(file)).c_str(), 2, err);
}

// An open file description lock on the whole file: the engine's kind, so that the two see
// each other. 0, or the errno of the try.
int try_lock(int fd, short type) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

bool busy(int err) { return err == EAGAIN || err == EACCES || err == EINTR; }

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
    unlink(name_.c_str());
    close(fd_);  // the lock goes with its only handle
}

bool SetLock::Take(const std::string& name, const std::string& shown) {
    name_ = name + ".lck";
    struct timespec pause = {0, POLL_MILLISECONDS * 1000000L};
    for (int waited = 0;;) {
        int fd = open(name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            SysError_with_reason(CreateFailureText(shown).c_str(), 2, errno);
            return false;
        }
        int err = try_lock(fd, F_WRLCK);
        if (err == 0 || err == EINVAL || err == ENOLCK || err == ENOSYS || err == EOPNOTSUPP) {
            // The lock counts only on the file the name still leads to: the run before may
            // have removed this one while we waited for it.
            struct stat held, named;
            if (fstat(fd, &held) == 0 && lstat(name_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino) {
                fd_ = fd;
                return true;
            }
            close(fd);
            continue;
        }
        close(fd);
        if (!busy(err) || waited >= LOCK_WAIT_MILLISECONDS) {
            SysError(("Таблицу " + cp1251_from_utf8(shown) + " уже выгружает другая программа").c_str(), 2);
            return false;
        }
        nanosleep(&pause, nullptr);
        waited += POLL_MILLISECONDS;
    }
}

void RemoveLeftovers(const std::string& folder, const std::vector<std::string>& names) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;  // nothing is removed; the run goes on
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> found;
    while (struct dirent* entry = readdir(dir))
        if (temporary_of(entry->d_name, names)) found.push_back(prefix + entry->d_name);
    closedir(dir);
    for (const std::string& file : found) {
        int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Asked, not taken: whether a write lock would meet any lock of another holder,
        // a run's or a reader's. Asking needs no write access to the file.
        struct stat st;
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        bool unheld = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_OFD_GETLK, &probe) == 0 &&
                      probe.l_type == F_UNLCK;
        if (unheld) unlink(file.c_str());
        close(fd);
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
        close(fd_);
    }
    if (!moved_) unlink(temporary_name_.c_str());
}

bool SetMember::Hold() {
    fd_ = open(temporary_name_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        report("Ошибка открытия файла ", shown_, errno);
        return false;
    }
    if (file_lock(fd_, temporary_name_.c_str(), 1, "SetMember") != 0) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

bool SetMember::Write(const std::string& bytes) {
    fd_ = open(temporary_name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0 || file_lock(fd_, temporary_name_.c_str(), 1, "SetMember") != 0) {
        int err = errno;
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        report("Ошибка записи файла ", shown_, err);
        return false;
    }
    if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        report("Ошибка записи файла ", shown_, errno ? errno : ENOSPC);
        return false;
    }
    return true;
}

bool SetMember::Flush() {
    if (fd_ >= 0 && fsync(fd_) == 0) return true;
    report("Ошибка записи файла на диск ", shown_, fd_ < 0 ? EBADF : errno);
    return false;
}

bool SetMember::Replaceable() const {
    struct stat st;
    if (lstat(final_name_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    report("Ошибка замены файла ", shown_, EISDIR);
    return false;
}

bool SetMember::Move() {
    if (rename(temporary_name_.c_str(), final_name_.c_str()) != 0) {
        report("Ошибка замены файла ", shown_, errno);
        return false;
    }
    moved_ = true;
    ForgetOnInterrupt(temporary_name_);
    return true;
}
