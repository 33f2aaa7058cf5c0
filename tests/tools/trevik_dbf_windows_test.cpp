// trevik-dbf with the names only Windows writes: a whole path with its drive letter and
// backslashes, a relative one with backslashes, and files and folders named in Cyrillic,
// which reach the program through its UTF-16 command line and the system through UTF-16
// names.

#include <filesystem>
#include <string>

#include "dbf_program.h"
#include "support/test_support.h"

namespace {

class TrevikDbfWindows : public DbfProgram {};

// A name as std::filesystem takes it from UTF-8.
std::filesystem::path utf8_path(const std::string& name) {
    return std::filesystem::path(reinterpret_cast<const char8_t*>(name.c_str()));
}

TEST_F(TrevikDbfWindows, DriveLettersBackslashesAndCyrillicNamesReachTheFilesTheyName) {
    std::filesystem::create_directories(utf8_path(U8("данные.v1")));
    const std::string here = std::filesystem::current_path().string();  // C:\...\trevik-test-XXXXXX
    ASSERT_EQ(':', here.at(1)) << here;
    const struct {
        const char* what;
        std::string folder;  // how the commands name the folder of the files
        std::string real;    // where the files must be, from the test's folder
    } shapes[] = {
        {"a drive letter and backslashes", here + "\\" + U8("данные.v1"), U8("данные.v1")},
        {"a relative path with backslashes", std::string(".\\") + U8("данные.v1"), U8("данные.v1")},
        {"the test's folder", ".", "."},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.what);
        const std::string t = "'" + s.folder + "\\" + U8("Клиенты") + "'", ix = "'" + s.folder + "\\" + U8("Имена.idx") + "'";
        ASSERT_EQ(0, run("create " + t + " " + U8("'ИМЯ,,C,8'")).status);
        ASSERT_EQ(0, run("append " + t + " " + U8("ИМЯ=Яков")).status);
        ASSERT_EQ(0, run("append " + t + " " + U8("ИМЯ=Анна")).status);
        Outcome r = run("reindex " + t + " " + ix + " " + U8("ИМЯ"));
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_TRUE(std::filesystem::exists(utf8_path(s.real + "/" + U8("Клиенты.dbf"))));
        EXPECT_TRUE(std::filesystem::exists(utf8_path(s.real + "/" + U8("Имена.ntx"))));
        Outcome l = run("list " + t + " --ntx " + ix);
        ASSERT_EQ(0, l.status) << l.err;
        EXPECT_EQ(std::string("2\t \t") + U8("Анна    ") + "\n1\t \t" + U8("Яков    ") + "\n", l.out) << "key order";
        Outcome k = run("seek " + t + " --ntx " + ix + " " + U8("Як"));
        EXPECT_EQ(std::string("1\t1\t \t") + U8("Яков    ") + "\n", k.out) << k.err;
        EXPECT_EQ(0, run("verify " + t + " " + ix).status);
        for (const char* f : {U8("/Клиенты.dbf"), U8("/Имена.ntx")}) std::filesystem::remove(utf8_path(s.real + f));
    }
}

// A build through the sort file works beside its index, in a folder named with a drive
// letter and backslashes: the sort file of a killed build there (its process gone) is swept
// away, and none of the build's own is left.
TEST_F(TrevikDbfWindows, ABuildThroughTheSortFileWorksInTheFolderOfABackslashedIndex) {
    make_table(30);
    std::filesystem::create_directories("sort.d");
    const std::string here = std::filesystem::current_path().string();
    const std::string orphan = "sort.d/tmp999999-0.srt";  // no process has that number
    write_file(orphan, "left by a killed build");
    ASSERT_TRUE(std::filesystem::exists(orphan));
    Outcome r = run("reindex t '" + here + "\\sort.d\\i' NAME --sort-memory 400");  // file mode
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_FALSE(std::filesystem::exists(orphan));
    EXPECT_FALSE(sort_file_left());
    EXPECT_EQ(0, run("verify t sort.d/i").status);
}

}  // namespace
