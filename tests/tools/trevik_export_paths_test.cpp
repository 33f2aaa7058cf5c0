// trevik-export, run as a program, with output folders of every shape: a point in the
// folder's name, "..", an absolute path, a symlinked folder, a folder beginning with '&'.
// The table and the files beside it must be where -o says, whole, and nothing may appear in
// the folder the run was started in; the process's own folder stays where it was started.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db/make_database.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "support/without_presets.h"

namespace {

class ExportPaths : public WithoutPresets {
protected:
    void SetUp() override {
        WithoutPresets::SetUp();
        make_database("demo.db", utf8(u8"CREATE TABLE klient(kod NUMBER(3), naim VARCHAR2(12));"
                                      u8"INSERT INTO klient VALUES (3, 'Шевченко'), (1, 'Антонов'), (2, 'Бойко');"));
        root_ = std::filesystem::current_path().string();
    }
    static std::string program() { return binary_dir() + "/tools/trevik-export/trevik-export"; }
    static std::string dbf() { return binary_dir() + "/tools/trevik-dbf/trevik-dbf"; }
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }
    // The names in `folder`, sorted.
    static std::string listing(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string r;
        for (const std::string& name : names) r += name + " ";
        return r;
    }
    std::string root_;
};

// Each shape of -o, run from a folder of its own with two indexes and the code-page file:
// the set is in the folder -o names and verifies, the folder the run started in is as it
// was, and the output folder holds the set and nothing of the run's own (no temporary or
// lock file). The index list the engine reads is '*'-separated, so a folder whose name holds
// a '*' is refused for indexes before anything is made.
TEST_F(ExportPaths, EveryShapeOfOutputFolderGetsTheWholeSetAndNothingElse) {
    for (const char* folder : {"here/sub", "here/my.dir", "abs.d/x.y", "real.d", "here/&amp.d", "here/st*r.d"})
        std::filesystem::create_directories(folder);
    std::filesystem::create_directory_symlink("../real.d", "here/link.d");
    struct Case {
        std::string start;   // where the run is started, from the test's folder
        std::string output;  // -o
        std::string table;   // where the table must be, from the test's folder, without .dbf
        int status;
    } cases[] = {
        {"here", "my.dir", "here/my.dir/klient", 0},
        {"here", "my.dir/kl.V1.DBF", "here/my.dir/kl", 0},
        {"here/sub", "../my.dir/", "here/my.dir/klient", 0},
        {"here/sub", "../../abs.d/x.y/k", "abs.d/x.y/k", 0},
        {"here", root_ + "/abs.d/x.y", "abs.d/x.y/klient", 0},
        {"here", "link.d/ln.dbf", "real.d/ln", 0},
        {"here", "&amp.d", "here/&amp.d/klient", 0},
        {"here", "st*r.d", "here/st*r.d/klient", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + ": -o " + c.output);
        const std::string started = listing(c.start);
        const std::string folder = c.table.substr(0, c.table.rfind('/'));
        Outcome r = run_program("(cd " + quoted(c.start) + " && " + program() + " --base " + quoted(root_ + "/demo.db") +
                                " --uid u// -o " + quoted(c.output) + " --index KLNAIM=NAIM --index KLKOD=KOD --cpg klient)");
        ASSERT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(listing(c.start), started);
        const std::string own = c.table.substr(c.table.rfind('/') + 1);
        if (c.status != 0) {
            EXPECT_NE((r.out + r.err).find("st*r.d"), std::string::npos) << r.out << r.err;
            EXPECT_EQ(listing(folder), "");
            continue;
        }
        EXPECT_EQ(listing(folder), "KLKOD.ntx KLNAIM.ntx " + own + ".cpg " + own + ".dbf ");
        for (const char* index : {"KLNAIM", "KLKOD"}) {
            Outcome v = run_program(dbf() + " verify " + quoted(c.table) + " " + quoted(folder + "/" + index));
            EXPECT_EQ(v.status, 0) << index << "\n" << v.out << v.err;
        }
        EXPECT_EQ(run_program(dbf() + " list " + quoted(c.table) + " --ntx " + quoted(folder + "/KLKOD") + " --order 1")
                      .out.substr(0, 2),
                  "2\t");
        for (const std::string& file : {c.table + ".dbf", c.table + ".cpg", folder + "/KLNAIM.ntx", folder + "/KLKOD.ntx"})
            std::filesystem::remove(file);
    }
}

// The run never changes the process's folder: while it copies into out/, sampled through
// /proc/PID/cwd, the running export stands where it was started.
TEST_F(ExportPaths, TheProcessStaysInTheFolderItWasStartedIn) {
    make_database("slow.db", "CREATE TABLE big(id NUMBER(8));"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
                             " INSERT INTO big SELECT i FROM n;");
    ASSERT_EQ(mkdir("out", 0755), 0);
    const std::string base = "slow.db", where = "length(hex(randomblob(2000))) > 0";
    std::vector<std::string> args{program(), "--base", base, "--uid", "u//", "-o", "out", "--index", "BIGID=ID",
                                  "--where", where, "big"};
    pid_t pid = start_program(args);
    ASSERT_GT(pid, 0);
    const std::string cwd = "/proc/" + std::to_string(pid) + "/cwd";
    int samples = 0, elsewhere = 0, status = 0;
    std::string seen;
    for (;;) {
        std::error_code error;
        std::filesystem::path at = std::filesystem::read_symlink(cwd, error);
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        bool running = false;  // the run's temporary table is there: the copy is under way
        for (const auto& entry : std::filesystem::directory_iterator("out"))
            running = running || entry.path().filename().string().find('~') != std::string::npos;
        if (!running || error) continue;
        ++samples;
        if (at.string() != root_) {
            ++elsewhere;
            seen = at.string();
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_GT(samples, 10);
    EXPECT_EQ(elsewhere, 0) << "of " << samples << ", e.g. " << seen;
    EXPECT_TRUE(std::filesystem::exists("out/big.dbf") && std::filesystem::exists("out/BIGID.ntx"));
}

}  // namespace
