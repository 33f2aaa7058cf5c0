// Programs started as child processes (see child_process.h).

#include "support/child_process.h"

#include <sys/wait.h>

#include "support/test_support.h"

// The start is start_at_once's (run_program_posix.cpp); only the status read differs.
pid_t start_program(const std::vector<std::string>& args) { return static_cast<pid_t>(start_at_once(args).id); }

int finish_program(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
