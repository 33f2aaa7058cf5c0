// The export's output file (see output_file.h).

#include "app/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "toolkit/codepage.h"
#include "toolkit/toolkit.h"

namespace {

// Reports a failed step with the file's name (shown in the system's code page).
void report(const char* text, const std::string& file, int err) {
    std::string shown = text + cp1251_from_utf8(file);
    SysError_with_reason(shown.c_str(), 2, err);
}

// Six letters or digits that make the temporary name unlikely to be taken; the exclusive
// create is what makes it safe when it is.
std::string random_suffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != (ssize_t)sizeof bytes) {
        static unsigned counter = 0;
        unsigned v = (unsigned)getpid() * 2654435761u + (unsigned)time(nullptr) + counter++ * 40503u;
        for (unsigned char& b : bytes) b = (unsigned char)(v = v * 1103515245u + 12345u) >> 16;
    }
    std::string s;
    for (unsigned char b : bytes) s += letters[b % (sizeof letters - 1)];
    return s;
}

// The temporary file for the interrupt handler, which may only call what is safe in a
// signal: a fixed copy of its name, used while `pending` is set.
char pending_name[4096];
volatile sig_atomic_t pending = 0;

void remove_pending_and_end(int sig) {
    if (pending) unlink(pending_name);
    signal(sig, SIG_DFL);
    raise(sig);
}

void set_pending(const std::string& name) {
    pending = 0;
    if (name.empty() || name.size() >= sizeof pending_name) return;
    std::memcpy(pending_name, name.c_str(), name.size() + 1);
    pending = 1;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void RemoveOutputOnInterrupt() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action = {};
        action.sa_handler = remove_pending_and_end;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

OutputFile::OutputFile(std::string final_name) : final_name_(std::move(final_name)) {}

OutputFile::~OutputFile() {
    pending = 0;
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !temporary_name_.empty()) unlink(temporary_name_.c_str());
}

bool OutputFile::Create() {
    const std::string ext = ".dbf";
    std::string stem = final_name_.size() >= ext.size() && final_name_.compare(final_name_.size() - ext.size(), ext.size(), ext) == 0
                           ? final_name_.substr(0, final_name_.size() - ext.size())
                           : final_name_;
    // The old file's permissions go to the new one; a link of the final name is not looked
    // through, since it is the link that the rename replaces.
    struct stat old;
    mode_t mode = 0666;
    bool keep_mode = lstat(final_name_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    int err = 0;
    std::string name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string engine_name = stem + "~" + random_suffix();
        name = engine_name + ext;
        int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (keep_mode) fchmod(fd, old.st_mode & 07777);
            fd_ = fd;
            temporary_name_ = name;
            engine_name_ = engine_name;
            set_pending(name);
            return true;
        }
        err = errno;
        if (err != EEXIST) break;
    }
    report("Ошибка создания файла ", name, err);
    return false;
}

bool OutputFile::Commit() {
    if (fd_ < 0) return false;
    // The data before the name: a crash after the rename must not leave the final name on a
    // file whose records never reached the disk.
    if (fsync(fd_) != 0) {
        report("Ошибка записи файла на диск ", temporary_name_, errno);
        return false;
    }
    if (rename(temporary_name_.c_str(), final_name_.c_str()) != 0) {
        report("Ошибка замены файла ", final_name_, errno);
        return false;
    }
    committed_ = true;
    pending = 0;
    close(fd_);
    fd_ = -1;
    // The new entry of the folder, so that the rename itself survives a crash.
    std::string folder = folder_of(final_name_);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = dir < 0 ? errno : (fsync(dir) != 0 ? errno : 0);
    if (dir >= 0) close(dir);
    if (err != 0 && err != EINVAL) {  // EINVAL: a file system that syncs no folders
        report("Ошибка записи папки на диск ", folder, err);
        return false;
    }
    return true;
}
