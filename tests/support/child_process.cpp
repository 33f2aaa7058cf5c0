// Programs started as child processes (see child_process.h).

#include "support/child_process.h"

#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "support/test_support.h"

// The start is start_at_once's (run_program_posix.cpp); only the status read differs.
pid_t start_program(const std::vector<std::string>& args) { return static_cast<pid_t>(start_at_once(args).id); }

// A child killed by signal 9 gives 137, the same number as a plain exit with 137.
int finish_program(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

CommandLineSamples sample_command_line(pid_t pid, const std::string& text, const std::function<bool()>& started) {
    CommandLineSamples seen;
    bool counting = false;
    for (;;) {
        counting = counting || started();
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        // The kernel separates the arguments with NUL bytes, so a text that spans two arguments
        // with a blank between them is not found.
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Checked after the read: a child still running now was running then, so the empty entry
        // of an ended process is not counted.
        if (waitpid(pid, nullptr, WNOHANG) == pid) return seen;
        if (counting) {
            ++seen.taken;
            seen.holding += line.find(text) != std::string::npos;
        }
    }
}
