// trevik-export, run as a program: where the table goes (--output), the indexes built with
// it (--index and [index.TABLE] in trevik.ini), the code-page file (--cpg), the line that
// ends a run, and an SQLite export that needs no user name.
//
// The indexes are checked from outside: trevik-dbf verify compares each with the table,
// and a walk in key order through trevik-dbf list must neither rebuild nor restamp them.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/make_database.h"
#include "support/test_support.h"
#include "support/without_presets.h"

namespace {

class ExportOutput : public WithoutPresets {
protected:
    void SetUp() override {
        WithoutPresets::SetUp();
        make_database("demo.db", utf8(u8"CREATE TABLE klient(kod NUMBER(3), naim VARCHAR2(12), summa NUMBER(8,2));"
                                      u8"INSERT INTO klient VALUES (1, 'Шевченко', 12.5), (2, 'Антонов', 7),"
                                      u8"(3, 'Бойко', 12.5), (4, 'Яковлев', 100);"));
    }
    Outcome run(const std::string& args) {
        return run_program(binary_dir() + "/tools/trevik-export/trevik-export --base demo.db --uid u// " + args);
    }
    Outcome dbf(const std::string& args) { return run_program(binary_dir() + "/tools/trevik-dbf/trevik-dbf " + args); }
    // The record numbers of a listing, in the order listed.
    static std::string numbers(const std::string& listing) {
        std::string r;
        for (size_t at = 0; at < listing.size(); at = listing.find('\n', at) + 1)
            r += listing.substr(at, listing.find('\t', at) - at) + " ";
        return r;
    }
    static bool exists(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
};

TEST_F(ExportOutput, OutputIsAFileNameOrAFolder) {
    ASSERT_EQ(mkdir("out", 0755), 0);
    struct Case {
        std::string output;
        std::string file;  // where the table must be
        bool dos_note;     // a line that DOS programs cannot open the name
    } cases[] = {
        {"", "klient.dbf", false},
        {"-o out", "out/klient.dbf", false},
        {"--output out/", "out/klient.dbf", false},
        {"--output=out/kl.DBF", "out/kl.dbf", false},    // the engine's rule: the name to its first '.', then .dbf
        {"-o out/longername.dbf", "out/longername.dbf", true},
        {std::string("-o ") + utf8(u8"out/клиент.dbf"), utf8(u8"out/клиент.dbf"), true},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.output + " klient");
        ASSERT_EQ(r.status, 0) << c.output << "\n" << r.err;
        EXPECT_TRUE(exists(c.file)) << c.output;
        EXPECT_EQ(r.err.find("DOS programs") != std::string::npos, c.dos_note) << c.output << "\n" << r.err;
        EXPECT_EQ(dbf("list " + c.file).out.substr(0, 2), "1\t") << c.output;
        std::remove(c.file.c_str());
    }
    Outcome missing = run("-o nowhere/kl.dbf klient");
    EXPECT_EQ(missing.status, 8);
    EXPECT_NE(missing.err.find("no folder nowhere"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");  // refused before connecting: no run, no file
}

TEST_F(ExportOutput, IndexesAreBuiltBesideTheTableAndMatchIt) {
    ASSERT_EQ(mkdir("out", 0755), 0);
    write_file("out/KLNAIM.ntx", "an old file of that name");
    Outcome r = run("-o out --index KLNAIM=NAIM --index KLSUM=@6SUMMA+NAIM klient");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* index : {"KLNAIM", "KLSUM"}) {
        Outcome v = dbf(std::string("verify out/klient out/") + index);
        EXPECT_EQ(v.status, 0) << index << "\n" << v.out << v.err;
    }
    std::string before = read_file("out/KLNAIM.ntx") + read_file("out/KLSUM.ntx") + read_file("out/klient.dbf");
    // Opening the table with both indexes finds them current: the walk is in key order and
    // neither file is rebuilt (the bytes, stamps included, stay as the export left them).
    Outcome byname = dbf("list out/klient --ntx 'out/KLNAIM*out/KLSUM' --order 1");
    ASSERT_EQ(byname.status, 0) << byname.err;
    EXPECT_EQ(numbers(byname.out), "2 3 1 4 ");
    EXPECT_EQ(numbers(dbf("list out/klient --ntx 'out/KLNAIM*out/KLSUM' --order 2").out), "2 3 1 4 ");
    EXPECT_EQ(read_file("out/KLNAIM.ntx") + read_file("out/KLSUM.ntx") + read_file("out/klient.dbf"), before);

    struct Refused {
        const char* option;
    } refused[] = {{"--index KLNAIM"}, {"--index =NAIM"}, {"--index 'A*B=NAIM'"}, {"--index dir/A=NAIM"}, {"--index A="}};
    for (const Refused& c : refused) EXPECT_EQ(run(std::string(c.option) + " klient").status, 64) << c.option;
}

// The names in a folder, sorted, for comparing what a run left there.
std::string folder_listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    std::string r;
    for (const std::string& name : names) r += name + " ";
    return r;
}

// A run that fails, in its copy or in building what goes beside the table, ends with 3 and
// no completion box, and leaves the old set (table and indexes) as it was and nothing else:
// none of its temporary files, which it must remove in the output folder and not in the
// folder it started in. A key naming no field is refused before any file is made.
TEST_F(ExportOutput, AFailedRunLeavesTheOldSetAndNothingElse) {
    make_database("big.db", "CREATE TABLE big(kod NUMBER(6), naim VARCHAR2(40));"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                            " INSERT INTO big SELECT i, 'name ' || i FROM n;");
    ASSERT_EQ(mkdir("out", 0755), 0);
    const std::string tool = binary_dir() + "/tools/trevik-export/trevik-export --uid u// -o out ";
    const std::string klient = "--base demo.db --index KLNAIM=NAIM --index KLSUM=@6SUMMA+NAIM klient";
    // The old set holds fewer rows than a run would write, so that a set replaced shows.
    ASSERT_EQ(run_program(tool + "--where 'kod <= 300' --base big.db --index BIGNAIM=NAIM big").status, 0);
    ASSERT_EQ(run_program(tool + "--where 'kod <= 2' " + klient).status, 0);
    const char* const set[] = {"out/big.dbf", "out/BIGNAIM.ntx", "out/klient.dbf", "out/KLNAIM.ntx", "out/KLSUM.ntx"};
    std::string old_set;
    for (const char* file : set) old_set += read_file(file);
    const std::string here = folder_listing("."), there = folder_listing("out");
    const struct {
        const char* what;
        const char* before;  // shell commands ahead of the run
        std::string args;
        const char* reason;  // on standard error
    } cases[] = {
        // 4 KiB: the old file's 19 KiB are not rewritten, the new one stops in its copy.
        {"a file-size limit in the copy", "trap '' XFSZ; ulimit -f 4; ", "--base big.db --index BIGNAIM=NAIM big",
         "(File too large)"},
        // 1 KiB: more than the table's 226 bytes, less than an index's two pages.
        {"a file-size limit in the index build", "trap '' XFSZ; ulimit -f 1; ", klient, "(File too large)"},
        {"a folder in the place of the second index", "mkdir out/KLX.ntx; ",
         "--base demo.db --index KLNAIM=NAIM --index KLX=KOD klient", "KLX.ntx (Is a directory)"},
        {"a key naming no field", "", "--base demo.db --index KLNAIM=NAIM --index KLX=FOI klient", "KLX=FOI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run_program(std::string(c.before) + tool + c.args);
        std::filesystem::remove_all("out/KLX.ntx");
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ((r.out + r.err).find(utf8(u8"Таблица выгружена")), std::string::npos) << r.out;
        EXPECT_EQ(folder_listing("out"), there);
        EXPECT_EQ(folder_listing("."), here);
        std::string now;
        for (const char* file : set) now += read_file(file);
        EXPECT_TRUE(now == old_set);
    }
    for (const char* index : {"KLNAIM", "KLSUM"})
        EXPECT_EQ(dbf(std::string("verify out/klient out/") + index).status, 0) << index;
}

TEST_F(ExportOutput, TheSettingsFileListsIndexesPerTable) {
    write_file("trevik.ini", "[index.KLIENT]\nKLNAIM = NAIM\n[index.OTHER]\nOTHER = KOD\n");
    setenv("TREVIK_CONFIG", "trevik.ini", 1);
    ASSERT_EQ(run("klient").status, 0);
    EXPECT_EQ(dbf("verify klient KLNAIM").status, 0);
    EXPECT_FALSE(exists("OTHER.ntx"));
    // --index takes the place of the settings' list.
    std::remove("KLNAIM.ntx");
    ASSERT_EQ(run("--index BYKOD=KOD klient").status, 0);
    EXPECT_TRUE(exists("BYKOD.ntx"));
    EXPECT_FALSE(exists("KLNAIM.ntx"));
    // The settings are those of the folder the run starts in, wherever the table goes.
    ASSERT_EQ(mkdir("out", 0755), 0);
    ASSERT_EQ(run("-o out klient").status, 0);
    EXPECT_EQ(dbf("verify out/klient out/KLNAIM").status, 0);
    // An entry that describes no index is refused before the old table is touched.
    const std::string old_table = read_file("out/klient.dbf");
    write_file("trevik.ini", "[index.KLIENT]\nA*B = NAIM\n");
    EXPECT_EQ(run("-o out klient").status, 3);
    EXPECT_EQ(read_file("out/klient.dbf"), old_table);
}

TEST_F(ExportOutput, CpgMarksTheCodePageForTodaysReaders) {
    ASSERT_EQ(run("klient").status, 0);
    EXPECT_FALSE(exists("klient.cpg"));
    ASSERT_EQ(run("--cpg klient").status, 0);
    EXPECT_EQ(read_file("klient.cpg"), "866");
    EXPECT_EQ(read_file("klient.dbf")[29], '\x65');  // CP866 in the header's language byte
    // Readers of today decode the text without being told the code page.
    for (const char* reader : {
             "/usr/bin/python3 -c 'import dbfread; print(list(dbfread.DBF(\"klient.dbf\"))[0])'",
             "/usr/bin/python3 -c 'import dbf; t = dbf.Table(\"klient.dbf\"); t.open(); print(t[0])'",
             "ogrinfo -q -al klient.dbf",
         }) {
        Outcome read = run_program(reader);
        EXPECT_EQ(read.status, 0) << reader << read.err;
        EXPECT_NE(read.out.find(utf8(u8"Шевченко")), std::string::npos) << reader << read.out;
    }
    // Without --cpg the header keeps the byte DOS programs know, 0, and the file needs the
    // reader told the code page.
    ASSERT_EQ(run("klient").status, 0);
    EXPECT_EQ(read_file("klient.dbf")[29], '\0');
}

TEST_F(ExportOutput, ARunEndsWithOneLineOfRowsFileSizeAndSeconds) {
    Outcome r = run("klient");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string size = std::to_string(read_file("klient.dbf").size());
    std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    const std::string head = "trevik-export: 4 rows written to klient.dbf, " + size + " bytes, in ";
    EXPECT_EQ(last.substr(0, head.size()), head) << last;
    double seconds = -1;
    char unit[4] = {};
    EXPECT_EQ(std::sscanf(last.c_str() + std::min(head.size(), last.size()), "%lf %3s", &seconds, unit), 2) << last;
    EXPECT_GE(seconds, 0.0);
    EXPECT_STREQ(unit, "s");
    EXPECT_EQ(last.back(), '\n');
    // On a terminal the bar is drawn, and what it shows last is the whole: 100%.
    Outcome tty = run_program("script -qec \"" + binary_dir() +
                              "/tools/trevik-export/trevik-export --base demo.db --uid u// klient\" /dev/null");
    ASSERT_EQ(tty.status, 0) << tty.out;
    size_t bar = tty.out.rfind('%');
    ASSERT_NE(bar, std::string::npos) << tty.out;
    EXPECT_EQ(tty.out.substr(bar - 3, 4), "100%") << tty.out;
}

TEST_F(ExportOutput, SqliteNeedsNoUserName) {
    Outcome r = run_program(binary_dir() + "/tools/trevik-export/trevik-export --base demo.db klient");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(exists("klient.dbf"));
    // A user/password text that is given is still read as before.
    EXPECT_EQ(run_program(binary_dir() + "/tools/trevik-export/trevik-export --base demo.db --uid u klient").status, 5);
}

}  // namespace
