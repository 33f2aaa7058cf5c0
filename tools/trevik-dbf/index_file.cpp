// Index paths and header checks shared by the index commands (see index_file.h).

#include "index_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "ntx/page.h"
#include "tools/console_text.h"
#include "trevik.h"

// Pairs an index path as given with the file name ntx_file_name derives from it, and checks three
// header values of an index. The checks print to standard error and return a verdict, leaving it
// to the caller to stop.
Index_file index_file(const std::string& path) {
    Index_file f;
    f.name = path;
    char* file = ntx_file_name(path.c_str());
    // A std::string cannot be built from null, so a missing name becomes empty.
    f.file = file != nullptr ? file : "";
    STRFREE(&file);
    return f;
}

bool header_checks_out(const unsigned char* hdr, const std::string& file) {
    // No check returns early, so one run names every mismatch.
    bool ok = true;
    int signature = get_le16u(hdr + NTX_SIGNATURE), version = get_le16u(hdr + NTX_VERSION);
    int item_size = get_le16(hdr + NTX_ITEM_SIZE), key_size = hdr_key_size(hdr);
    if (signature != 6) {
        print_format(stderr, "trevik-dbf: %s: header signature is %d, not 6\n", file.c_str(), signature);
        ok = false;
    }
    if (version != 1) {
        print_format(stderr, "trevik-dbf: %s: header version is %d, not 1\n", file.c_str(), version);
        ok = false;
    }
    // A key size of 10 needs an item size of 18.
    if (item_size != key_size + 8) {
        print_format(stderr, "trevik-dbf: %s: item size is %d, not key size + 8 = %d\n", file.c_str(), item_size,
                     key_size + 8);
        ok = false;
    }
    return ok;
}
