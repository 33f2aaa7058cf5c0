// Index paths and header checks shared by the index commands (see index_file.h).

#include "index_file.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "ntx/page.h"
#include "trevik.h"

Index_file index_file(const std::string& path) {
    Index_file f;
    char cwd[PATH_MAX];
    std::string start = getcwd(cwd, sizeof cwd) ? cwd : ".";
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : (slash == 0 ? "/" : path.substr(0, slash));
    f.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (folder.empty()) f.folder = start;
    else if (folder[0] == '/') f.folder = folder;
    else f.folder = start + "/" + folder;
    f.file = f.name.substr(0, f.name.find('.')) + ".ntx";
    return f;
}

bool enter_index_folder(const Index_file& index) {
    if (chdir(index.folder.c_str()) == 0) return true;
    std::fprintf(stderr, "trevik-dbf: %s: %s\n", index.folder.c_str(), std::strerror(errno));
    return false;
}

bool header_checks_out(const unsigned char* hdr, const std::string& file) {
    bool ok = true;
    int signature = get_le16u(hdr + NTX_SIGNATURE), version = get_le16u(hdr + NTX_VERSION);
    int item_size = get_le16(hdr + NTX_ITEM_SIZE), key_size = hdr_key_size(hdr);
    if (signature != 6) {
        std::fprintf(stderr, "trevik-dbf: %s: header signature is %d, not 6\n", file.c_str(), signature);
        ok = false;
    }
    if (version != 1) {
        std::fprintf(stderr, "trevik-dbf: %s: header version is %d, not 1\n", file.c_str(), version);
        ok = false;
    }
    if (item_size != key_size + 8) {
        std::fprintf(stderr, "trevik-dbf: %s: item size is %d, not key size + 8 = %d\n", file.c_str(), item_size,
                     key_size + 8);
        ok = false;
    }
    return ok;
}
