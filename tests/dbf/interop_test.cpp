// Proof with readers and writers we did not write: Debian's dbfread reads the tables the
// engine made (after Dbf_close rewrote the header), and the engine reads a table made by
// Debian's python-dbf. Both are black-box checks of the file format.

#include <cstdio>
#include <ctime>
#include <sstream>

#include "dbf_fixture.h"
#include "trevik.h"

namespace {

using Interop = DbfTest;

// Runs a command; its standard output, and its exit status in *status.
std::string run(const std::string& command, int* status) {
    // Only standard output is collected; what the command writes to standard error goes wherever
    // the test's own does.
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        *status = -1;
        // No process was started, so there is nothing to close; -1 keeps this apart from a clean
        // exit, which gives 0.
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = pclose(p);
    // The pipe was read to its end before pclose, so the command could write all its output. The
    // status is as pclose gives it, and callers test it only against 0.
    return out;
}

// Splits text into lines and each line at its tabs. Empty cells are kept, so columns hold their
// places: "a", two tabs and "b" give three cells, and an empty line gives one empty cell.
std::vector<std::vector<std::string>> lines_of(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        size_t at = 0;
        for (;;) {
            size_t tab = line.find('\t', at);
            // At the last cell tab is npos, and npos - at is still larger than any line, so substr
            // takes the rest.
            cells.push_back(line.substr(at, tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        lines.push_back(cells);
    }
    return lines;
}

// A UTF-8 text: the test sources are compiled to Windows-1251, u8 literals stay UTF-8.
#define U8(text) reinterpret_cast<const char*>(u8##text)

// The script is named by its path in the source tree, while callers add the table's name relative
// to the current directory.
std::string script(const char* name) { return "/usr/bin/python3 " + source_dir() + "/tests/dbf/" + name; }

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // Only blanks at the end go, so a field's padding is dropped and an all-blank field becomes
    // empty.
    return s;
}

TEST_F(Interop, DbfreadReadsWhatTheEngineWrote) {
    struct Row {
        const char* name;  // UTF-8; stored as CP866
        const char* qty;
        const char* price;
        const char* born;
        const char* note;
    } rows[] = {
        {U8("Иванов Пётр"), "3", "12.50", "19800102", U8("первая запись")},
        {"Smith", "-7", "0.25", "20011231", "deleted"},
        {U8("ЁЛКИНА ёлкина ЩЪЫЭЮЯ"), "0", "1000.00", "", "ABC"},
        {"", "123456", "-9999.99", "20240229", ""},
    };
    // NOTE is 300 long, more than one byte can hold, so the foreign reader must also understand
    // how the engine stores lengths above 255.
    Dbf_creat("T", "NAME,,C,30;QTY,,N,6;PRICE,,N,10,2;BORN,,D;NOTE,,C,300");
    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    for (const Row& r : rows) {
        Dbfblank();
        Putfld("NAME", 0, cp866_from_utf8(r.name).c_str());
        // Numbers are right-aligned by the caller, as the export does.
        char num[32];
        // The widths here and below match the fields QTY and PRICE, so "3" is stored as five
        // blanks and a 3.
        snprintf(num, sizeof num, "%6s", r.qty);
        Putfld("QTY", 0, num);
        snprintf(num, sizeof num, "%10s", r.price);
        Putfld("PRICE", 0, num);
        Putfld("BORN", 0, r.born);
        Putfld("NOTE", 0, cp866_from_utf8(r.note).c_str());
        Dbfappend();
    }
    Dbf_close(nullptr);
    // The second record gets the deleted mark.
    std::string f = read_file("T.dbf");
    // Bytes 8 and 10 of the header hold the header's and one record's length, so their sum is
    // where the second record starts. Its first byte is the deleted mark. One record here takes 1
    // + 30 + 6 + 10 + 8 + 300 = 355 bytes.
    f[file_le16(f, 8) + file_le16(f, 10)] = '*';
    write_file("T.dbf", f);

    int status = 0;
    auto lines = lines_of(run(script("dbfread_dump.py") + " T.dbf", &status));
    ASSERT_EQ(status, 0);
    // Two heading lines, one line per field and one per record. The check is fatal because the
    // indexes below rely on it.
    ASSERT_EQ(lines.size(), 2u + 5u + 4u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"COUNT", "4"}));
    char today[16];
    time_t now = time(nullptr);
    strftime(today, sizeof today, "%Y-%m-%d", localtime(&now));
    // Closing the table put the current date in its header, so the reader must report today.
    EXPECT_EQ(lines[1][1], today);
    std::vector<std::vector<std::string>> fields = {
        {"FIELD", "NAME", "C", "30", "0"}, {"FIELD", "QTY", "N", "6", "0"},  {"FIELD", "PRICE", "N", "10", "2"},
        {"FIELD", "BORN", "D", "8", "0"},  {"FIELD", "NOTE", "C", "300", "0"},
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[2 + i], fields[i]);
    for (int i = 0; i < 4; ++i) {
        const Row& r = rows[i];
        // Records follow the 2 + 5 lines before them, so record i is at 7 + i. Its cells are a
        // tag, the deleted mark and the five fields.
        const auto& got = lines[7 + i];
        ASSERT_EQ(got.size(), 7u);
        EXPECT_EQ(got[1], i == 1 ? "*" : " ");
        EXPECT_EQ(got[2], r.name);
        // Numbers are compared by value because the reader does not keep their written form:
        // "12.50" comes back as 12.5.
        EXPECT_DOUBLE_EQ(std::stod(got[3]), std::stod(r.qty));
        EXPECT_DOUBLE_EQ(std::stod(got[4]), std::stod(r.price));
        std::string born = r.born;
        // The reader prints dates with dashes, so "19800102" is expected as "1980-01-02", and a
        // blank date as <None>.
        EXPECT_EQ(got[5], born.empty() ? "<None>" : born.substr(0, 4) + "-" + born.substr(4, 2) + "-" + born.substr(6));
        EXPECT_EQ(got[6], r.note);
    }
}

TEST_F(Interop, EngineReadsWhatPythonDbfWrote) {
    int status = 0;
    run(script("dbf_write.py") + " W.dbf", &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(Dbfuse("W", nullptr, nullptr, 0), nullptr);
    // Fatal, since the loop below indexes four fields.
    ASSERT_EQ(Cur_db->nfields, 4);
    struct Want {
        const char* name;
        char type;
        int len, dec;
    } want[] = {{"NAME", 'C', 20, 0}, {"QTY", 'N', 6, 0}, {"PRICE", 'N', 9, 2}, {"BORN", 'D', 8, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(Cur_db->fields[i].name, want[i].name);
        EXPECT_EQ(Cur_db->fields[i].type, want[i].type);
        EXPECT_EQ(Cur_db->fields[i].len, want[i].len);
        EXPECT_EQ(Cur_db->fields[i].dec, want[i].dec);
    }
    ASSERT_EQ(Reccount(), 3);
    // The second record is marked deleted; without this switch the walk would pass it by and its
    // mark could not be checked.
    Dbf_show_deleted(1);
    std::vector<std::vector<std::string>> got;
    std::vector<int> deleted;
    for (Ntxtop(); !Eof(); Ntxskip(1)) {
        // Only the name is trimmed. The others are compared with their padding, to prove that
        // Getfld gives a field's full width.
        got.push_back({rtrim(utf8_from_cp866(Getfld("NAME", 0))), Getfld("QTY", 0), Getfld("PRICE", 0), Getfld("BORN", 0)});
        deleted.push_back(Cur_db->deleted);
        // A fourth record is already a failure, so the walk stops there even if Eof never comes.
        if (got.size() > 3) break;
    }
    std::vector<std::vector<std::string>> expected = {
        {U8("Иванов Пётр"), "     3", "    12.50", "19800102"},
        {"Smith", "    -7", "     0.25", "20011231"},
        {U8("Ёлкина-ЩЪЫЭЮЯ"), "     0", "  1000.00", "        "},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(deleted, (std::vector<int>{0, 1, 0}));

    // The engine appends to the foreign table and the foreign reader sees it all.
    Dbfblank();
    Putfld("NAME", 0, cp866_from_utf8(U8("Новая")).c_str());
    // PRICE and BORN are left blank on purpose; the foreign reader must show both as <None>.
    Putfld("QTY", 0, "    42");
    Dbfappend();
    Dbf_close(nullptr);
    auto lines = lines_of(run(script("dbfread_dump.py") + " W.dbf", &status));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 2u + 4u + 4u);
    EXPECT_EQ(lines[0][1], "4");
    // After 2 + 4 lines of headings and fields, the first old record is at 6 and the appended one
    // at 9. Checking both shows that appending left the first record intact.
    EXPECT_EQ(lines[6], (std::vector<std::string>{"REC", " ", U8("Иванов Пётр"), "3", "12.5", "1980-01-02"}));
    EXPECT_EQ(lines[9], (std::vector<std::string>{"REC", " ", U8("Новая"), "42", "<None>", "<None>"}));
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

}  // namespace
