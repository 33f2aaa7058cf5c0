// What the table engine tests share (see dbf_fixture.h).

#include "dbf_fixture.h"

#include "trevik.h"

std::string without_reserved_tail(const std::string& bytes) {
    size_t last = bytes.find_last_not_of('\0');
    // The npos test, for empty or all-zero bytes, must come first, since bytes[last] would then be
    // out of range.
    if (last == std::string::npos || last + 1 == bytes.size() || bytes[last] != '\x1A') return bytes;
    return bytes.substr(0, last + 1);
}

std::vector<int> walk(void) {
    std::vector<int> seen;
    if (Ntxtop() == 0 && Reccount() == 0) return seen;
    while (!Eof()) {
        // Hidden records are left out here, whichever ones the skipping lands on.
        if (Dbf_visible()) seen.push_back(Recno());
        Ntxskip(1);
    }
    return seen;
}
