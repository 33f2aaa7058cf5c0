// The shapes of names every system has (see dbf_paths.h).

#include <filesystem>
#include <set>
#include <string>

#include "dbf_paths.h"
#include "support/test_support.h"

namespace {

// Every file under the test's folder, as paths relative to it (links not followed).
std::set<std::string> files_here() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator("."))
        if (!e.is_directory() || e.is_symlink()) names.insert(std::filesystem::relative(e.path(), ".").generic_string());
    return names;
}

}  // namespace

void TrevikDbfPaths::every_command_uses_its_file(const Shape& s) {
    SCOPED_TRACE(s.what);
    const std::set<std::string> before = files_here();
    // The names carry .DBF and .IDX, yet the files expected below are T.dbf and IX.ntx: the
    // extension given is replaced. The quotes are for the shell.
    const std::string t = "'" + s.folder + "/T.DBF'", ix = "'" + s.folder + "/IX.IDX'";
    ASSERT_EQ(0, run(s.in, "create " + t + " 'NAME,,C,5'").status);
    // B goes in before A, so key order (records 2, 1) differs from record order, and a list that
    // ignored the index would start with 1.
    ASSERT_EQ(0, run(s.in, "append " + t + " NAME=B").status);
    ASSERT_EQ(0, run(s.in, "append " + t + " NAME=A").status);
    Outcome r = run(s.in, "reindex " + t + " " + ix + " NAME");
    ASSERT_EQ(0, r.status) << r.err;
    Outcome l = run(s.in, "list " + t + " --ntx " + ix);
    EXPECT_EQ(0, l.status) << l.err;
    EXPECT_EQ(0u, l.out.find("2")) << "key order: A, record 2, first\n" << l.out;
    Outcome k = run(s.in, "seek " + t + " --ntx " + ix + " A");
    EXPECT_EQ(0u, k.out.find("1\t2")) << k.out << k.err;
    // C becomes record 3 and must enter the index too, or the verify after it fails.
    EXPECT_EQ(0, run(s.in, "append " + t + " NAME=C --ntx " + ix).status);
    EXPECT_EQ(0, run(s.in, "verify " + t + " " + ix).status);
    EXPECT_EQ(0, run(s.in, "ntx " + ix).status);
    EXPECT_EQ(0, run(s.in, "info " + t).status);
    // A read names an index that does not exist: refused unless asked to build it.
    Outcome refused = run(s.in, "list " + t + " --ntx '" + s.folder + "/NEW' --vi NAME");
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find("--build")) << refused.err;
    EXPECT_EQ("", refused.out);
    // The set of new files must match exactly, so a NEW.ntx made by the refused list would fail
    // here as well.
    std::set<std::string> made = files_here();
    for (const std::string& f : before) made.erase(f);
    EXPECT_EQ((std::set<std::string>{s.real + "/T.dbf", s.real + "/IX.ntx"}), made);
    Outcome built = run(s.in, "seek " + t + " --build --ntx '" + s.folder + "/NEW' --vi NAME C");
    EXPECT_EQ(0u, built.out.find("1\t3")) << built.out << built.err;
    made = files_here();
    for (const std::string& f : before) made.erase(f);
    EXPECT_EQ((std::set<std::string>{s.real + "/T.dbf", s.real + "/IX.ntx", s.real + "/NEW.ntx"}), made);
    // A later shape may use the same folder, as my.dir serves twice, and must not find these files
    // there.
    for (const char* f : {"/T.dbf", "/IX.ntx", "/NEW.ntx"}) std::filesystem::remove(s.real + f);
}

namespace {

TEST_F(TrevikDbfPaths, EveryCommandUsesTheFileItsNameGives) {
    std::filesystem::create_directories("my.dir");
    std::filesystem::create_directories("sub.x");
    // From w.1/in the name ../../sub.x climbs back to the test's folder, so that shape's files
    // belong in its sub.x.
    std::filesystem::create_directories("w.1/in");
    const Shape shapes[] = {
        {"a folder with a point", ".", "my.dir", "my.dir"},
        {"up from where the command runs", "w.1/in", "../../sub.x", "sub.x"},
        {"an absolute folder", ".", dir_ + "/w.1", "w.1"},
        {"the folder the command runs in, names with points", "my.dir", ".", "my.dir"},
    };
    for (const Shape& s : shapes) every_command_uses_its_file(s);
}

}  // namespace
