// Programs run by the tests on Linux: the POSIX shell runs the command line (see
// test_support.h).

#include <cstdlib>
#include <filesystem>

#include "support/test_support.h"
#include "toolkit/platform.h"

Outcome run_program(const std::string& command, const std::string& folder) {
    const std::string here = std::filesystem::current_path().string();
    std::string line = "(" + command + ") >'" + here + "/run-out.txt' 2>'" + here + "/run-err.txt'";
    if (!folder.empty()) line = "cd '" + folder + "' && " + line;
    int raw = std::system(line.c_str());
    Outcome r{os_exit_status(raw), read_file("run-out.txt"), read_file("run-err.txt")};
    std::filesystem::remove("run-out.txt");
    std::filesystem::remove("run-err.txt");
    return r;
}

std::string program_path(const std::string& name) { return binary_dir() + "/tools/" + name + "/" + name; }

std::string test_program_path(const std::string& name) { return binary_dir() + "/tests/" + name; }
