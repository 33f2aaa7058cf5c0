// The export's output file (see output_file.h).

#include "app/output_file.h"

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/output_place.h"
#include "dbf/filelock.h"
#include "toolkit/codepage.h"
#include "toolkit/platform.h"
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
    char suffix[7];
    os_random_name(suffix);
    return suffix;
}

// The temporary files for the interrupt handler, which may only call what is safe in a
// signal: fixed copies of their names, each used while its `pending` flag is set. Slot 0
// is the table's; the others are the members beside it.
enum { PENDING_SLOTS = 16, PENDING_ROOM = 1024 };
char pending_name[PENDING_SLOTS][PENDING_ROOM];
volatile sig_atomic_t pending[PENDING_SLOTS] = {};

// Runs in a signal (or a thread of the system's on Windows): os_remove only.
void remove_pending() {
    for (int i = 0; i < PENDING_SLOTS; ++i)
        if (pending[i]) os_remove(pending_name[i]);
}

void set_pending(int slot, const std::string& name) {
    pending[slot] = 0;
    if (name.empty() || name.size() >= PENDING_ROOM) return;
    std::memcpy(pending_name[slot], name.c_str(), name.size() + 1);
    pending[slot] = 1;
}

std::string folder_of(const std::string& path) {
    std::string folder = folder_of_path(path);
    return folder.empty() ? "." : folder;
}

// The folder of `path`, absolute: a report of a file of the run names the output folder
// as the file system knows it, wherever the run was started.
std::string absolute_folder_of(const std::string& path) {
    std::string folder = folder_of(path);
    char* real = os_real_path(folder.c_str());
    if (real == nullptr) return folder;
    std::string r = real;
    std::free(real);
    return r;
}

}  // namespace

std::string CreateFailureText(const std::string& shown) {
    std::string file = os_last_name(shown.c_str());
    return "Ошибка создания файла " + cp1251_from_utf8(file) + " в папке " +
           cp1251_from_utf8(absolute_folder_of(shown));
}

void RemoveOnInterrupt(const std::string& name) {
    for (int i = 1; i < PENDING_SLOTS; ++i) {
        if (!pending[i]) {
            set_pending(i, name);
            return;
        }
    }
}

void ForgetOnInterrupt(const std::string& name) {
    for (int i = 1; i < PENDING_SLOTS; ++i)
        if (pending[i] && name == pending_name[i]) pending[i] = 0;
}

void RemoveOutputOnInterrupt() { os_on_interrupt(remove_pending); }

OutputFile::OutputFile(std::string final_name, std::string shown)
    : final_name_(std::move(final_name)), shown_(std::move(shown)) {}

OutputFile::~OutputFile() {
    pending[0] = 0;
    if (fd_ >= 0) {
        file_unlock(fd_);
        os_close(fd_);
    }
    if (!committed_ && !temporary_name_.empty()) os_remove(temporary_name_.c_str());
}

bool OutputFile::Create() {
    const std::string ext = ".dbf";
    std::string stem = final_name_.size() >= ext.size() && final_name_.compare(final_name_.size() - ext.size(), ext.size(), ext) == 0
                           ? final_name_.substr(0, final_name_.size() - ext.size())
                           : final_name_;
    int err = 0;
    std::string name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string engine_name = stem + "~" + random_suffix();
        name = engine_name + ext;
        int fd = os_open(name.c_str(), OS_READ | OS_WRITE | OS_CREATE | OS_EXCLUSIVE);
        if (fd >= 0) {
            // The old file's permissions go to the new one; a link of the final name is not
            // looked through, since it is the link that the rename replaces.
            os_copy_permissions(fd, final_name_.c_str());
            fd_ = fd;
            temporary_name_ = name;
            engine_name_ = engine_name;
            set_pending(0, name);
            // The engine's own lock, so that its open of the same file counts as ours.
            return file_lock(fd, name.c_str(), 1, "OutputFile") == 0;
        }
        err = errno;
        if (err != EEXIST) break;
    }
    SysError_with_reason(CreateFailureText(shown_).c_str(), 2, err);
    return false;
}

std::string OutputFile::suffix() const {
    size_t tilde = engine_name_.rfind('~');
    return tilde == std::string::npos ? "" : engine_name_.substr(tilde + 1);
}

bool OutputFile::Flush() {
    if (fd_ < 0) return false;
    if (flushed_) return true;  // a second fsync of a clean file still costs a disk flush
    int err = os_flush(fd_);
    flushed_ = err == 0;
    if (!flushed_) {
        report("Ошибка записи файла на диск ", temporary_name_, err);
        return false;
    }
    return true;
}

bool OutputFile::Commit() {
    // The data before the name: a crash after the rename must not leave the final name on a
    // file whose records never reached the disk.
    if (!Flush()) return false;
    if (int err = os_replace(temporary_name_.c_str(), final_name_.c_str())) {
        report("Ошибка замены файла ", final_name_, err);
        return false;
    }
    committed_ = true;
    pending[0] = 0;
    file_unlock(fd_);
    os_close(fd_);
    fd_ = -1;
    // The new entry of the folder, so that the rename itself survives a crash.
    std::string folder = folder_of(final_name_);
    if (int err = os_flush_folder(folder.c_str())) {
        report("Ошибка записи папки на диск ", folder, err);
        return false;
    }
    return true;
}
