// Shared test helpers: temporary working folders, file access, and the report recorder.

#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

namespace {

// At file scope because the display is a plain function with no object to write to; nested
// ReportLogs therefore share one list.
std::vector<Report> recorded;
int recorders = 0;

void record(const char* text, int code) {
    const char* reason = SysError_reason();
    recorded.push_back({text ? text : "", code, reason ? reason : ""});
}

}  // namespace

// The first live log installs the display and the last removes it, so a test's own log can nest
// inside the fixture's log_: the count goes 1, 2, 1, 0. Each new log empties the shared list.
ReportLog::ReportLog() {
    if (recorders++ == 0) SysError_set_display(record);
    recorded.clear();
    SysError_clear_end_request();
}

ReportLog::~ReportLog() {
    if (--recorders == 0) SysError_set_display(nullptr);
    mem_fail_at(0);
}

const std::vector<Report>& ReportLog::reports() const { return recorded; }

void ReportLog::clear() {
    recorded.clear();
    SysError_clear_end_request();
}

std::string ReportLog::summary() const {
    std::ostringstream out;
    for (const Report& r : recorded) out << r.code << ": " << r.text << "\n";
    return out.str();
}

void InTempDir::SetUp() {
    // A folder of a fresh name: the create fails for a name some other folder has.
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
        char suffix[7];
        os_random_name(suffix);
        std::filesystem::path tried = base / ("trevik-test-" + std::string(suffix));
        std::error_code ec;
        // False for a name already taken and, through ec, for an error too, so both lead to
        // another try.
        if (std::filesystem::create_directory(tried, ec)) dir_ = tried.string();
    }
    ASSERT_FALSE(dir_.empty());
    old_dir_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_);
}

void InTempDir::TearDown() {
    // Leaves the folder first, since Windows refuses to remove a process's current directory.
    std::filesystem::current_path(old_dir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// A file that cannot be opened reads as empty text; binary mode keeps line ends unchanged.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string source_dir() {
    // A variable set to empty text still counts as set.
    const char* d = std::getenv("TREVIK_SOURCE_DIR");
    return d ? d : TREVIK_DEFAULT_SOURCE_DIR;
}

std::string binary_dir() {
    const char* d = std::getenv("TREVIK_BINARY_DIR");
    return d ? d : TREVIK_DEFAULT_BINARY_DIR;
}
