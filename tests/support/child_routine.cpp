// Child routines of a test program (see child_routine.h).

#include "support/child_routine.h"

#include <cstdlib>
#include <map>

namespace {

std::map<std::string, int (*)(void)>& routines(void) {
    static std::map<std::string, int (*)(void)> all;  // filled while statics are made
    return all;
}

// Set up before the first test runs, once every routine is registered: a program started
// as a child does its one thing and ends without running a test. 125: no such routine.
class ChildStart : public testing::Environment {
public:
    void SetUp() override {
        const char* name = std::getenv("TREVIK_CHILD");
        if (name == nullptr || *name == '\0') return;
        auto found = routines().find(name);
        std::_Exit(found == routines().end() ? 125 : found->second());
    }
};

testing::Environment* const child_start = testing::AddGlobalTestEnvironment(new ChildStart);

}  // namespace

int child_routine(const char* name, int (*routine)(void)) {
    routines()[name] = routine;
    return 0;
}

Outcome run_child(const std::string& program, const std::string& name) {
    set_environment("TREVIK_CHILD", name);
    std::string line(1, '\'');  // built in steps: GCC 12 takes "'" + a string for an overlap
    line += test_program_path(program);
    line += '\'';
    Outcome r = run_program(line);
    unset_environment("TREVIK_CHILD");
    return r;
}

Started start_child(const std::string& program, const std::string& name) {
    // The child takes the environment as it is when it starts.
    set_environment("TREVIK_CHILD", name);
    Started started = start_at_once({test_program_path(program)});
    unset_environment("TREVIK_CHILD");
    return started;
}
