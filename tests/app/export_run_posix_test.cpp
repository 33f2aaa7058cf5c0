// The export run's cases that only Linux can make: a data source looked for by the host's
// driver manager in an odbc.ini the test names, a symbolic link in the place of the table,
// the file-size limit that fails a write in the middle of the table, and runs one after
// another over the same table while the one before still holds it open, which Windows
// refuses to replace (MoveFileExW fails over an open file).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/export_run_fixture.h"
#include "support/file_size_limit.h"

namespace {

// A suite of its own: GoogleTest takes one fixture class per suite, and this file has its
// own copy of ExportRun.
class ExportRunPosix : public ExportRun {};

// A database box that leads nowhere is told as such, named, before the user/password text
// is looked at (which, empty, would have been refused as a bad password).
TEST_F(ExportRunPosix, ADatabaseThatIsNotThereIsNamed) {
    ASSERT_EQ(mkdir("folder", 0755), 0);
    setenv("ODBCINI", "./no-odbc.ini", 1);  // no data source defined
    setenv("ODBCSYSINI", ".", 1);
    struct Case {
        const char* base;
        const char* message;
    } cases[] = {
        {"", "Не задано имя базы данных !"},
        {"  ", "Не задано имя базы данных !"},
        {"missing.db", "Нет файла базы данных: missing.db"},
        {"folder/base.db", "Нет файла базы данных: folder/base.db"},
        {"folder", "Не файл базы данных (папка): folder"},
        {"bsae", "База данных bsae не найдена: нет ни файла, ни источника данных ODBC с таким именем"},
    };
    for (const Case& c : cases) {
        RecordingView view = view_;
        ExportSession session;
        view.texts[Control::base] = c.base;
        view.texts[Control::Uid] = "";
        RunReport report = Button1Click(view, session);
        EXPECT_EQ(report.end, RunEnd::no_database) << c.base;
        EXPECT_EQ(view.messages, std::vector<std::string>{c.message}) << c.base;
        EXPECT_EQ(view.caption, "Соединение с ORACLE") << c.base;
        EXPECT_FALSE(session.MainConnect.Connected()) << c.base;
    }
    unsetenv("ODBCINI");
    unsetenv("ODBCSYSINI");
    EXPECT_FALSE(file_exists("client.dbf"));
}

// The file-size limit reached by the second record: the run fails as every failed output
// does (ExportRun.AFailedOutputIsReportedOnceAndLeavesTheOldFile).
TEST_F(ExportRunPosix, TheFileSizeLimitIsAFailedOutput) {
    // The header and descriptors (130 bytes), the first record (37) and half the next.
    expect_failed_output({"the file-size limit reached by the second record", "client",
                          "Dbfappend - Ошибка записи в файл...", EFBIG, true},
                         [this](RecordingView& view) {
                             FileSizeLimit limit(130 + 37 + 18);
                             return Button1Click(view, session_);
                         });
}

// A link of the table's name is replaced by the new file; the file it pointed to, outside
// the folder, is not written.
TEST_F(ExportRunPosix, ALinkOfTheTablesNameIsReplacedNotFollowed) {
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    write_file("elsewhere/target", "not to be touched");
    ASSERT_EQ(symlink("elsewhere/target", "client.dbf"), 0);
    EXPECT_EQ(run().end, RunEnd::completed);
    EXPECT_EQ(read_file("elsewhere/target"), "not to be touched");
    struct stat st;
    ASSERT_EQ(lstat("client.dbf", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_table("client").size(), 3u);
}

TEST_F(ExportRunPosix, UserAndPasswordMayBeEmptyParts) {
    for (const char* uid : {"/pass", "user//", "a/b/c"}) {
        RecordingView view = view_;
        ExportSession session;
        view.texts[Control::Uid] = uid;
        EXPECT_EQ(Button1Click(view, session).end, RunEnd::completed) << uid;
    }
}

// The where box: blanks, zeros and a leading '#' mean no condition in both queries; the
// count query decides the progress positions, the row query the records.
TEST_F(ExportRunPosix, TheWhereConditionAppliesToBothQueriesOrToNeither) {
    struct Case {
        const char* where;
        size_t records;
        std::vector<int> progress;
    } cases[] = {
        {"", 3, {0, 0, 33, 66, 100}},
        {"   ", 3, {0, 0, 33, 66, 100}},
        {"0", 3, {0, 0, 33, 66, 100}},
        {"#kod > 1", 3, {0, 0, 33, 66, 100}},
        {"kod > 1", 2, {0, 0, 50, 100}},
        {"naim = 'Пётр'", 1, {0, 0, 100}},
    };
    for (const Case& c : cases) {
        RecordingView view = view_;
        view.texts[Control::where] = c.where;
        EXPECT_EQ(Button1Click(view, session_).end, RunEnd::completed) << c.where;
        EXPECT_EQ(read_table("client").size(), c.records) << c.where;
        EXPECT_EQ(view.progress, c.progress) << c.where;
    }
}

TEST_F(ExportRunPosix, TheConnectionIsKeptAfterItOpened) {
    ASSERT_EQ(run().end, RunEnd::completed);
    view_.texts[Control::base] = "missing.db";
    view_.texts[Control::Uid] = "nobody";  // still refused: the text is checked every run
    EXPECT_EQ(run().end, RunEnd::bad_user_password);
    view_.texts[Control::Uid] = "other/secret";
    EXPECT_EQ(run().end, RunEnd::completed);  // still the first database
    EXPECT_FALSE(file_exists("missing.db"));
    EXPECT_NE(session_.MainConnect.ConnectionString.find("base.db"), std::string::npos);
}

}  // namespace
