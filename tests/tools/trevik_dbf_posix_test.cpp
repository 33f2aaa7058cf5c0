// trevik-dbf meeting what only Linux makes here: two writers started by the shell at once,
// and a full disk made by the shell's file-size limit.

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "dbf_program.h"
#include "support/test_support.h"

namespace {

std::string padded(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

class TrevikDbfPosix : public DbfProgram {};

// Two programs appending to one table at once: each append waits for the other's to end,
// and every record of both is there, whole.
TEST_F(TrevikDbfPosix, TwoWritersAtOnceLoseNothing) {
    ASSERT_EQ(run("create t 'ID,,C,8'").status, 0);
    const int each = 200;
    std::string program = program_path("trevik-dbf");
    std::string loop = "for i in $(seq 1 " + std::to_string(each) + "); do " + program + " append t ID=%c$i >/dev/null || echo failed; done";
    auto writer = [&](char c) {
        std::string l = loop;
        l.replace(l.find("%c"), 2, 1, c);
        return "(" + l + ")";
    };
    Outcome both = run_program(writer('a') + " & " + writer('b') + " & wait");
    EXPECT_EQ(both.out, "");
    EXPECT_EQ(both.err, "");
    Outcome l = run("list t");
    ASSERT_EQ(l.status, 0) << l.err;
    std::set<std::string> ids;
    std::istringstream lines(l.out);
    for (std::string line; std::getline(lines, line);) ids.insert(line.substr(line.rfind('\t') + 1));
    EXPECT_EQ(ids.size(), 2u * each);
    for (int i = 1; i <= each; ++i)
        for (char c : {'a', 'b'}) EXPECT_EQ(ids.count(padded(c + std::to_string(i), 8)), 1u) << c << i;
    EXPECT_EQ(read_file("t.dbf").size(), 32u + 32 + 2 + 2 * each * 9 + 1);
}

// A full disk (here the file-size limit) at an append: one report with the system's
// reason, exit 1, and the table as it was.
TEST_F(TrevikDbfPosix, AFailedAppendIsReportedOnceAndLeavesTheTable) {
    ASSERT_EQ(run("create t 'T,,C,600'").status, 0);
    ASSERT_EQ(run("append t T=first").status, 0);  // 668 bytes: a second record passes 1 KiB
    std::string before = read_file("t.dbf");
    Outcome r = run_program("ulimit -f 1; " + program_path("trevik-dbf") + " append t T=second");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, U8("System: Dbfappend - Ошибка записи в файл... (File too large)\n"));
    EXPECT_EQ(read_file("t.dbf"), before);
}

}  // namespace
