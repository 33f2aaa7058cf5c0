// trevik-export with the names only Windows writes: the output folder as a whole path with
// its drive letter and backslashes (a point and Cyrillic in the folder's name), and a table
// and an index named in Cyrillic, which reach the program through its UTF-16 command line.

#include <filesystem>
#include <string>

#include "db/make_database.h"
#include "export_program.h"
#include "support/test_support.h"

namespace {

std::filesystem::path utf8_path(const std::string& name) {
    return std::filesystem::path(reinterpret_cast<const char8_t*>(name.c_str()));
}

TEST_F(TrevikExport, ADriveLetterBackslashesAndCyrillicNamesReachTheFilesTheyName) {
    make_database("names.db", utf8(u8"CREATE TABLE Клиенты(fio VARCHAR2(8)); INSERT INTO Клиенты VALUES ('Яков'), ('Анна');"));
    const std::string folder = utf8(u8"Выгрузка.v1");
    std::filesystem::create_directory(utf8_path(folder));
    const std::string here = std::filesystem::current_path().string();  // C:\...\trevik-test-XXXXXX
    ASSERT_EQ(':', here.at(1)) << here;
    Outcome r = run("--base names.db -o '" + here + "\\" + folder + "\\' --index " + utf8(u8"Имена=FIO Клиенты"));
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(std::filesystem::exists(utf8_path(folder + utf8(u8"/Клиенты.dbf"))));
    EXPECT_TRUE(std::filesystem::exists(utf8_path(folder + utf8(u8"/Имена.ntx"))));
    // The notes name each file by its own name, the last part of the path.
    EXPECT_NE(std::string::npos, r.err.find(utf8(u8"\ntrevik-export: Клиенты.dbf: DOS programs open only names"))) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(utf8(u8"\ntrevik-export: Имена.ntx: DOS programs open only names"))) << r.err;
    Outcome l = run_program(program_path("trevik-dbf") + " list '" + folder + "\\" + utf8(u8"Клиенты' --ntx '") + folder +
                            "\\" + utf8(u8"Имена'"));
    EXPECT_EQ(utf8(u8"2\t \tАнна    \n1\t \tЯков    \n"), l.out) << l.err;
}

}  // namespace
