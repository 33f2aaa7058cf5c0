// The driver's library among the loaded objects (see odbc_driver_library.h).
//
// The driver manager loads the driver into the process, so it is among the objects the
// dynamic linker lists; its file name ends with the name the driver reports (the manager
// may add "lib"). The library is looked at, never loaded: a handle is taken only on an
// object already in the process.

#include "db/odbc_driver_library.h"

#include <dlfcn.h>
#include <link.h>

#include <string>

namespace db::odbc {

namespace {

struct Search {
    const std::string* name;
    std::string path;  // the first loaded object whose file name ends with the name
};

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int look_at(struct dl_phdr_info* info, size_t, void* data) {
    Search* search = static_cast<Search*>(data);
    std::string path = info->dlpi_name ? info->dlpi_name : "";
    std::string file = path.substr(path.find_last_of('/') + 1);
    if (!ends_with(file, *search->name) || (file.size() > search->name->size() && file != "lib" + *search->name))
        return 0;
    search->path = path;
    return 1;
}

// Whether symbol is defined in the object of handle itself, not only in one it depends on
// (a driver linked with the driver manager would otherwise find the manager's).
bool defines(void* handle, const char* symbol, const std::string& path) {
    void* at = dlsym(handle, symbol);
    Dl_info where;
    return at && dladdr(at, &where) && where.dli_fname && path == where.dli_fname;
}

}  // namespace

bool driver_lacks_wide_calls(const std::string& driver_name) {
    if (driver_name.empty()) return false;
    Search search{&driver_name, {}};
    dl_iterate_phdr(look_at, &search);
    if (search.path.empty()) return false;
    void* handle = dlopen(search.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return false;
    bool lacks = !defines(handle, "SQLTablesW", search.path) && !defines(handle, "SQLExecDirectW", search.path);
    dlclose(handle);
    return lacks;
}

}  // namespace db::odbc
