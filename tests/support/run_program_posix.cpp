// Programs run by the tests on Linux: the POSIX shell runs the command line (see
// test_support.h).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_support.h"
#include "toolkit/platform.h"

// Runs a command through the shell and collects its output, or starts a program directly with fork
// and execv for wait_for to reap. The output passes through two fixed file names in the current
// folder, so two runs there at once would overwrite each other's.
Outcome run_program(const std::string& command, const std::string& folder) {
    const std::string here = std::filesystem::current_path().string();
    // The parentheses make the redirections cover the whole command, and the absolute paths still
    // hold after the cd.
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

Started start_at_once(const std::vector<std::string>& args) {
    // The argument vector is made before the fork: the child only redirects and execs.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        _exit(127);
    }
    return {pid};
}

int wait_for(Started program) {
    int status = 0;
    // A negative id must not reach waitpid, where -1 means whichever child ends first.
    if (program.id < 0 || waitpid(static_cast<pid_t>(program.id), &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
