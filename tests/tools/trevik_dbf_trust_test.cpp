// When trevik-dbf takes an index as current, and what a list of indexes may name: an index
// is trusted only while its table is the very file it was made current with, a list names
// each file once, and every refused key expression is said and fails the command whole.
// Each case runs the program as a user would, faster than the clock's second.

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/table_fixture.h"
#include "support/test_support.h"
#include "toolkit/little_endian.h"

namespace {

// A text of this file as the terminal shows it: UTF-8 (plain literals are compiled into
// the system's code page).
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class TrevikDbfTrust : public InTempDir {
public:
    Outcome run(const std::string& args) {
        return run_program(binary_dir() + "/tools/trevik-dbf/trevik-dbf " + args);
    }
    // A table t of NAME C,5 holding names, in record order.
    void make_table(const std::vector<std::string>& names) {
        ASSERT_EQ(0, run("create t 'NAME,,C,5'").status);
        for (const std::string& n : names) ASSERT_EQ(0, run("append t NAME=" + n).status);
    }
    // The names list prints, in its order.
    std::vector<std::string> listed(const Outcome& o) {
        std::vector<std::string> names;
        size_t at = 0;
        while (at < o.out.size()) {
            size_t end = o.out.find('\n', at);
            std::string line = o.out.substr(at, end - at);
            std::string name = line.substr(line.rfind('\t') + 1);
            names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return names;
    }
};

// Appends a record holding name to t.dbf as another program would: the record, the count,
// and nothing else; the header's stamp stays what it was.
void foreign_append(const std::string& name) {
    std::string dbf = read_file("t.dbf");
    const unsigned char* h = reinterpret_cast<const unsigned char*>(dbf.data());
    const int32_t count = get_le32(h + 4);
    const int hdrlen = get_le16(h + 8), reclen = get_le16(h + 10);
    const size_t end = static_cast<size_t>(hdrlen) + static_cast<size_t>(count) * reclen;
    std::string record = " " + name;
    record.resize(static_cast<size_t>(reclen), ' ');
    dbf = dbf.substr(0, end) + record + "\x1a";
    unsigned char n[4];
    put_le32(n, count + 1);
    dbf.replace(4, 4, reinterpret_cast<const char*>(n), 4);
    write_file("t.dbf", dbf);
}

// Overwrites the name of record recno in place, as another program editing one field
// would: the size and the record count stay.
void foreign_edit(int recno, const std::string& name) {
    std::string dbf = read_file("t.dbf");
    const unsigned char* h = reinterpret_cast<const unsigned char*>(dbf.data());
    const int hdrlen = get_le16(h + 8), reclen = get_le16(h + 10);
    std::string field = name;
    field.resize(5, ' ');
    dbf.replace(static_cast<size_t>(hdrlen) + static_cast<size_t>(recno - 1) * reclen + 1, 5, field);
    write_file("t.dbf", dbf);
}

// The table changes under a closed index in ways its stamp and record count do not show:
// made anew with the same count in the same second, or edited in place by another
// program. The next read must see the table as it is: the index rebuilt, not trusted.
TEST_F(TrevikDbfTrust, AnIndexIsNotTrustedForATableThatChangedUnderIt) {
    const struct {
        const char* what;
        std::function<void(TrevikDbfTrust*)> change;
        std::vector<std::string> order;  // list in key order afterwards
        const char* seek_a;              // what seek A prints
    } cases[] = {
        {"the table made anew, the same records the other way round",
         [](TrevikDbfTrust* t) { t->make_table({"B", "A"}); }, {"A", "B"}, "1\t2\t \tA"},
        {"a record changed in place by another program",
         [](TrevikDbfTrust*) { foreign_edit(1, "C"); }, {"B", "C"}, "0\t"},
    };
    for (const auto& c : cases) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            SCOPED_TRACE(std::string(c.what) + ", attempt " + std::to_string(attempt));
            make_table({"A", "B"});
            ASSERT_EQ(0, run("reindex t i NAME").status);
            c.change(this);
            Outcome l = run("list t --ntx i --vi NAME");
            ASSERT_EQ(0, l.status) << l.err;
            EXPECT_EQ(c.order, listed(l)) << l.out;
            Outcome s = run("seek t --ntx i --vi NAME A");
            EXPECT_EQ(0, s.status) << s.err;
            EXPECT_EQ(0u, s.out.find(c.seek_a)) << s.out;
            Outcome v = run("verify t i");
            EXPECT_EQ(0, v.status) << v.out;
        }
    }
}

// An index in the layout alone (no kept count, no identity) cannot be shown current beyond
// its stamp. Whether or not another program appended in the same second, the read lists
// the table as it is, and the index is left with the count and identity it earned.
TEST_F(TrevikDbfTrust, AnIndexOfTheLayoutAloneIsRebuiltNotLaundered) {
    const struct {
        const char* what;
        bool append;
    } cases[] = {{"the table as the index was built", false}, {"another program appended", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_table({"B", "C"});
        ASSERT_EQ(0, run("reindex t i NAME").status);
        std::string ntx = read_file("i.ntx");
        ntx.replace(8, 4, 4, '\0');    // the kept record count
        ntx.replace(16, 2, 2, '\0');   // and its mark
        ntx.replace(288, 32, 32, '\0');  // the table's identity
        write_file("i.ntx", ntx);
        if (c.append) foreign_append("A");
        Outcome l = run("list t --ntx i --vi NAME");
        ASSERT_EQ(0, l.status) << l.err;
        const std::vector<std::string> all = {"A", "B", "C"}, built = {"B", "C"};
        EXPECT_EQ(c.append ? all : built, listed(l));
        const std::string after = read_file("i.ntx");
        const unsigned char* h = reinterpret_cast<const unsigned char*>(after.data());
        EXPECT_EQ(c.append ? 3 : 2, get_le32(h + 8)) << "the count of the table it was rebuilt over";
        EXPECT_EQ(1, get_le16(h + 288)) << "the identity of that table";
        Outcome v = run("verify t i");
        EXPECT_EQ(0, v.status) << v.out;
        // The layout's own fields hold for its readers: the table's stamp and a NUL.
        const std::string dbf = read_file("t.dbf");
        EXPECT_EQ(dbf.substr(1, 3) + dbf.substr(12, 3) + std::string(1, '\0'), after.substr(279, 7));
    }
}

// A list that names one file twice would feed it every key twice: it is refused before
// anything is written, whichever way the second name reaches the file.
TEST_F(TrevikDbfTrust, AListNamingOneFileTwiceIsRefusedBeforeAnythingIsWritten) {
    make_table({"B", "A"});
    ASSERT_EQ(0, run("reindex t i NAME").status);
    // j.ntx a link to i.ntx, where the system makes links (Linux; Wine makes none, and the
    // list through it is then not tried).
    std::error_code no_links;
    std::filesystem::create_symlink("i.ntx", "j.ntx", no_links);
    std::filesystem::create_directory("sub");
    const char* const lists[] = {"i*i", "i*i.NTX", "i*j", "i*./sub/../i", "&*&.x", "n*n.ntx"};
    for (const char* list : lists) {
        if (no_links && std::string(list) == "i*j") continue;
        SCOPED_TRACE(list);
        const std::string dbf = read_file("t.dbf"), ntx = read_file("i.ntx");
        Outcome a = run(std::string("append t NAME=Z --ntx '") + list + "' --vi 'NAME*NAME'");
        EXPECT_EQ(1, a.status);
        EXPECT_NE(std::string::npos, a.err.find(utf8(u8"один файл дважды"))) << a.err;
        EXPECT_EQ(dbf, read_file("t.dbf")) << "no record appended";
        EXPECT_EQ(ntx, read_file("i.ntx")) << "no key added";
        EXPECT_FALSE(std::filesystem::exists("n.ntx")) << "nothing built";
    }
}

// Every refused key expression is said, naming the expression and why, and a list holding
// one fails whole: nothing built, nothing listed.
TEST_F(TrevikDbfTrust, ARefusedKeyExpressionIsSaidAndFailsTheCommand) {
    make_table({"B", "A"});
    const struct {
        const char* expr;
        const char8_t* why;
    } cases[] = {
        {"+NAME", u8"пустая часть"},
        {"NAME+", u8"пустая часть"},
        {"NAME++NAME", u8"пустая часть"},
        {"@9NAME", u8"в поле NAME их 5"},
        {"@NAME", u8"нужна цифра от 1 до 9"},
        {"@0NAME", u8"нужна цифра от 1 до 9"},
        {"NOSUCH", u8"нет поля NOSUCH"},
        {"#X", u8"не даёт ключа"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        Outcome r = run(std::string("reindex t x '") + c.expr + "'");
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find(std::string("'") + c.expr + "'")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(utf8(c.why))) << r.err;
        EXPECT_FALSE(std::filesystem::exists("x.ntx"));

        Outcome l = run(std::string("list t --build --ntx 'i*x' --vi 'NAME*") + c.expr + "'");
        EXPECT_EQ(1, l.status);
        EXPECT_NE(std::string::npos, l.err.find(std::string("'") + c.expr + "'")) << l.err;
        EXPECT_EQ("", l.out) << "nothing listed";
        EXPECT_FALSE(std::filesystem::exists("x.ntx"));
        EXPECT_FALSE(std::filesystem::exists("i.ntx")) << "the sound index of the list is not built either";
    }
}

// Damage a reader meets: one change to a three-level index of a table it is current for
// (so nothing makes the open rebuild it). The command that meets the damage must not give
// an answer with exit 0: it says so (exit 1) and marks the index, and the next command
// finds it rebuilt and answers right.
TEST_F(TrevikDbfTrust, DamageOnThePathsThatReadIsSaidAndRebuilt) {
    const int records = 3000;  // keys of 10 bytes, 50 a page: three levels
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < records; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "N%05d", (i * 7919) % records);
        rows.push_back({key});
    }
    ::make_table("t", "NAME,,C,10;", rows);
    ASSERT_EQ(0, run("reindex t i NAME").status);
    const Outcome good = run("list t --ntx i");
    ASSERT_EQ(0, good.status) << good.err;
    const Outcome good_back = run("list t --ntx i --backward");
    ASSERT_EQ(0, good_back.status) << good_back.err;

    // Offsets into the index: its root, the root's first child, the first two leaves.
    const auto at = [](const std::string& ntx, size_t offset) {
        return get_le32(reinterpret_cast<const unsigned char*>(ntx.data()) + offset);
    };
    const auto le32 = [](int32_t v) {
        unsigned char b[4];
        put_le32(b, v);
        return std::string(reinterpret_cast<const char*>(b), 4);
    };
    const auto slot = [](const std::string& ntx, size_t page, int k) {
        return static_cast<size_t>(get_le16u(reinterpret_cast<const unsigned char*>(ntx.data()) + page + 2 + 2 * k));
    };
    const struct {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* seek;  // a seek that lands on the damage, or null
    } cases[] = {
        // The last key lies in no subtree of the first page below the root.
        {"root moved to a leaf", [&](std::string& n) { n.replace(4, 4, le32(1024)); }, "N02999"},
        {"root moved to the page below it",
         [&](std::string& n) { n.replace(4, 4, le32(at(n, at(n, 4) + slot(n, at(n, 4), 0)))); }, "N02999"},
        {"a key taken out of a leaf",
         [&](std::string& n) {
             const int count = get_le16(reinterpret_cast<const unsigned char*>(n.data()) + 1024);
             std::string table = n.substr(1024 + 2, 2 * (count + 1));
             n.replace(1024 + 2, 2 * (count + 1), table.substr(2) + table.substr(0, 2));
             n.replace(1024, 2, le32(count - 1).substr(0, 2));
         },
         nullptr},
        {"a record number replaced by another valid one",
         [&](std::string& n) { n.replace(1024 + slot(n, 1024, 0) + 4, 4, le32(at(n, 1024 + slot(n, 1024, 1) + 4))); },
         "N00000"},
        {"a page's count lowered",
         [&](std::string& n) {
             const int count = get_le16(reinterpret_cast<const unsigned char*>(n.data()) + 2048);
             n.replace(2048, 2, le32(count - 1).substr(0, 2));
         },
         nullptr},
        {"two pages swapped",
         [&](std::string& n) {
             const std::string first = n.substr(1024, 1024);
             n.replace(1024, 1024, n.substr(2048, 1024));
             n.replace(2048, 1024, first);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        for (const char* shape : {"", " --backward", "seek"}) {
            if (std::string(shape) == "seek" && c.seek == nullptr) continue;
            SCOPED_TRACE(std::string(c.what) + ":" + shape);
            // Built anew and closed with the table, so that the open takes it as current.
            ASSERT_EQ(0, run("reindex t i NAME").status);
            std::string ntx = read_file("i.ntx");
            c.damage(ntx);
            write_file("i.ntx", ntx);
            const bool seek = std::string(shape) == "seek";
            const std::string command = seek ? std::string("seek t --ntx i ") + c.seek : std::string("list t --ntx i") + shape;
            const Outcome met = run(command);
            EXPECT_EQ(1, met.status) << met.out.size() << " bytes listed";
            EXPECT_NE(std::string::npos, met.err.find("System: ")) << met.err;
            const Outcome after = run(command);
            EXPECT_EQ(0, after.status) << after.err;
            if (seek) EXPECT_EQ(0u, after.out.find("1\t")) << after.out;
            else EXPECT_TRUE((std::string(shape).empty() ? good.out : good_back.out) == after.out) << "the table in key order";
        }
    }
}

}  // namespace
