// Shared parts of the trevik-dbf commands.

#include "tool.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "trevik.h"

bool wants_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

int show_help(const char* usage) {
    std::printf("usage: trevik-dbf %s\n", usage);
    return 0;
}

int usage_error(const char* usage, const std::string& why) {
    std::string synopsis(usage);
    synopsis = synopsis.substr(0, synopsis.find('\n'));
    std::fprintf(stderr, "trevik-dbf: %s\nusage: trevik-dbf %s\n", why.c_str(), synopsis.c_str());
    return 1;
}

std::string enter_table_folder(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "trevik-dbf: %s: %s\n", folder.c_str(), std::strerror(errno));
        return "";
    }
    return path.substr(slash + 1);
}

bool open_table(const std::string& path) {
    std::string name = enter_table_folder(path);
    if (name.empty()) return false;
    return Dbfuse(name.c_str(), nullptr, nullptr, 0) != nullptr;
}

int exit_status() { return SysError_end_requested() ? 1 : 0; }
