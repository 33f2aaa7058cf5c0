// Shared fixture of the index tests (see index_fixture.h).

#include "index_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include "ntx/page.h"
#include "ntx/verify.h"
#include "trevik.h"

void IndexTest::TearDown() {
    mem_fail_at(0);
    while (Cur_obl != nullptr) Dbf_close(nullptr);
    InTempDir::TearDown();
}

void append_row(const std::vector<std::string>& values) {
    Dbfblank();
    for (size_t i = 0; i < values.size(); ++i) Putfld("", static_cast<int>(i + 1), values[i].c_str());
    Dbfappend();
}

void make_table(const char* name, const char* description, const std::vector<std::vector<std::string>>& rows,
                const std::vector<int>& deleted) {
    Dbf_creat(name, description);
    Dbfuse(name, nullptr, nullptr, 0);
    for (const auto& row : rows) append_row(row);
    for (int n : deleted) mark_deleted(n);
    Dbf_close(nullptr);
}

void mark_deleted(int n) {
    long hdr_len = get_i16(Cur_db->hdr + 8);
    long rec_len = get_i16(Cur_db->hdr + 10);
    ASSERT_EQ(pwrite(Dbf_fd, "*", 1, hdr_len + (n - 1) * rec_len), 1);
    Cur_db->buf_bytes = 0;  // the buffered copy is stale
}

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

int file_i16(const std::string& bytes, long offset) {
    return get_i16(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}

int32_t file_i32(const std::string& bytes, long offset) {
    return get_i32(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}

void patch_file(const std::string& path, long offset, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GT(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

std::string verify_index(const std::string& path) {
    char fault[256] = {};
    if (Ntx_verify(path.c_str(), fault, sizeof fault) == 0) return "";
    return fault[0] != '\0' ? fault : "fault";
}
