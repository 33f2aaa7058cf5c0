// Shared fixture of the table engine tests.

#include "dbf_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include "trevik.h"

void DbfTest::TearDown() {
    while (Cur_obl != nullptr) Dbf_close(nullptr);
    Dbf_show_deleted(0);
    M_FREE(&Ntx_list);
    M_FREE(&Vi_list);
    InTempDir::TearDown();
}

int file_le16(const std::string& bytes, int offset) {
    return (int16_t)(uint16_t)((unsigned char)bytes[offset] | ((unsigned char)bytes[offset + 1] << 8));
}

int file_le32(const std::string& bytes, int offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | (unsigned char)bytes[offset + i];
    return (int32_t)v;
}

std::string without_reserved_tail(const std::string& bytes) {
    size_t last = bytes.find_last_not_of('\0');
    if (last == std::string::npos || last + 1 == bytes.size() || bytes[last] != '\x1A') return bytes;
    return bytes.substr(0, last + 1);
}

void make_table(const char* name, const char* description, const std::vector<std::vector<std::string>>& rows,
                const std::vector<int>& deleted) {
    Dbf_creat(name, description);
    ASSERT_NE(Dbfuse(name, nullptr, nullptr, 0), nullptr);
    for (const auto& row : rows) {
        Dbfblank();
        for (size_t i = 0; i < row.size(); ++i) Putfld("", (int)i + 1, row[i].c_str());
        Dbfappend();
    }
    int hdrlen = file_le16(std::string((const char*)Cur_db->hdr, 32), 8);
    int reclen = file_le16(std::string((const char*)Cur_db->hdr, 32), 10);
    for (int r : deleted) ASSERT_EQ(pwrite(Dbf_fd, "*", 1, hdrlen + (off_t)(r - 1) * reclen), 1);
    Dbf_close(nullptr);
}

std::vector<int> walk(void) {
    std::vector<int> seen;
    if (Ntxtop() == 0 && Reccount() == 0) return seen;
    while (!Eof()) {
        if (Dbf_visible()) seen.push_back(Recno());
        Ntxskip(1);
    }
    return seen;
}
