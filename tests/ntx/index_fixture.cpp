// Shared fixture of the index tests (see index_fixture.h).

#include "index_fixture.h"

#include "ntx/page.h"
#include "toolkit/platform.h"
#include "trevik.h"

std::string position_key(void) {
    Ntobl* e = Cur_obl->ntx_cur;
    return std::string(reinterpret_cast<const char*>(item_key(e->curitem)),
                       static_cast<size_t>(hdr_key_size(e->hdr)));
}

int32_t position_recno(void) { return item_recno(Cur_obl->ntx_cur->curitem); }

std::vector<Visit> walk_forward(void) {
    std::vector<Visit> seen;
    Ntxtop();
    long guard = Reccount() + 2;
    while (!Eof() && guard-- > 0) {
        seen.push_back({position_key(), Recno()});
        Ntxskip(1);
    }
    return seen;
}

std::vector<Visit> walk_backward(void) {
    std::vector<Visit> seen;
    Ntxtop();
    long guard = Reccount() + 2;
    while (!Eof() && guard-- > 0) Ntxskip(1);
    if (Bof()) return seen;  // nothing visible
    // Off the end of a tree of several levels the position rests on the root's count
    // slot; going to the record puts it back on the record's own entry.
    Ntxgoto(Recno());
    guard = Reccount() + 2;
    while (!Bof() && guard-- > 0) {
        seen.push_back({position_key(), Recno()});
        Ntxskip(-1);
    }
    return seen;
}

void patch_file(const std::string& path, long offset, const std::string& bytes) {
    int fd = os_open(path.c_str(), OS_WRITE);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(os_write(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    os_close(fd);
}

void adopt_table_identity(const std::string& ntx, const std::string& dbf) {
    int table = os_open(dbf.c_str(), OS_READ);
    ASSERT_GE(table, 0) << dbf;
    Dbf_identity id;
    ASSERT_EQ(0, dbf_identity_of(table, &id));
    os_close(table);
    unsigned char area[NTX_IDENTITY_SIZE];
    ntx_put_identity(area, &id);
    patch_file(ntx, NTX_IDENTITY, std::string(reinterpret_cast<const char*>(area), sizeof area));
    // The stamp too: the table's close may have written another second into its header.
    const std::string header = read_file(dbf).substr(0, 32);
    patch_file(ntx, NTX_STAMP, header.substr(1, 3) + header.substr(12, 3));
}
