// What the table engine tests share (see dbf_fixture.h).

#include "dbf_fixture.h"

#include "trevik.h"

std::vector<int> walk(void) {
    std::vector<int> seen;
    if (Ntxtop() == 0 && Reccount() == 0) return seen;
    while (!Eof()) {
        if (Dbf_visible()) seen.push_back(Recno());
        Ntxskip(1);
    }
    return seen;
}
