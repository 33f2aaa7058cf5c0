// Tables for the engine tests (see table_fixture.h).

#include "support/table_fixture.h"

#include "dbf/dbf.h"
#include "toolkit/little_endian.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

void EngineTest::TearDown() {
    // Disarmed first, so that no armed allocation failure can strike while the tables are being
    // closed.
    mem_fail_at(0);
    Sort_budget = saved_budget_;
    Sort_runs = 0;
    close_tables();
    Dbf_show_deleted(0);
    M_FREE(&Ntx_list);
    M_FREE(&Vi_list);
    // Last, because it removes the folder holding the table files, which must be closed by then.
    InTempDir::TearDown();
}

void close_tables() {
    // A close that fails still closes its table; the guard only stops a loop that could not.
    for (int guard = 0; Cur_obl != nullptr && Cur_db != nullptr && guard < 10000; ++guard) Dbf_close(nullptr);
}

void use_table(const char* name) { ASSERT_NE(nullptr, Dbfuse(name, nullptr, nullptr, 0)) << name; }

void append_row(const std::vector<std::string>& values) {
    Dbfblank();
    // Fields are picked by number, counted from 1, so values[0] goes to field 1.
    for (size_t i = 0; i < values.size(); ++i) Putfld("", static_cast<int>(i + 1), values[i].c_str());
    Dbfappend();
}

void mark_deleted(int n) {
    long hdr_len = get_le16(Cur_db->hdr + 8);
    long rec_len = get_le16(Cur_db->hdr + 10);
    // The header holds its own length at byte 8 and the record length at byte 10; a record's first
    // byte is its deleted mark. With a 97-byte header and 20-byte records, record 3's mark is at
    // 97 + 2 * 20 = 137.
    ASSERT_EQ(os_write(Dbf_fd, "*", 1, hdr_len + (n - 1) * rec_len), 1);
    Cur_db->buf_bytes = 0;  // the buffered copy is stale
}

void make_table(const char* name, const char* description, const std::vector<std::vector<std::string>>& rows,
                const std::vector<int>& deleted) {
    Dbf_creat(name, description);
    ASSERT_NE(nullptr, Dbfuse(name, nullptr, nullptr, 0)) << name;
    for (const auto& row : rows) append_row(row);
    for (int n : deleted) mark_deleted(n);
    Dbf_close(nullptr);
}

void write_table(const char* name, const char* description, const std::vector<std::string>& records) {
    const std::string file = std::string(name) + ".dbf";
    ASSERT_EQ(0, Dbf_creat(name, description));
    std::string bytes = read_file(file);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ('\x1A', bytes.back());
    bytes.pop_back();
    // The blank marks a live record. Nothing pads or checks r, so it must be exactly as wide as
    // all fields together.
    for (const auto& r : records) bytes += " " + r;
    bytes += '\x1A';
    // Bytes 4 to 7 of the header hold the record count, low byte first: 300 records give 2C 01 00
    // 00.
    unsigned char count[4];
    put_le32(count, static_cast<int32_t>(records.size()));
    bytes.replace(4, 4, reinterpret_cast<const char*>(count), 4);
    write_file(file, bytes);
}

int file_le16(const std::string& bytes, long offset) {
    return get_le16(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}

int32_t file_le32(const std::string& bytes, long offset) {
    return get_le32(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}
