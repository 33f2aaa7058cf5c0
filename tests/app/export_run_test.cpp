// The export run against a recording window and real SQLite databases: its messages, what
// it shows, the queries it makes, the connection it keeps, and the file it writes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/export_run.h"
#include "app/recording_view.h"
#include "dbf/dbf.h"
#include "db/make_database.h"
#include "support/file_size_limit.h"
#include "support/test_support.h"
#include "toolkit/toolkit.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

const char* const kNoTableName = "Не задано имя таблицы !";
const char* const kBadUid = "Неверное имя пользователя и пароль";
const char* const kNoSuchTable = "Нет таблицы с указанным именем: ";  // then the name
const char* const kDone = "Таблица выгружена в DBF";

// The names in the working folder, in order.
std::vector<std::string> folder_entries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Every record of a table file, field texts as stored.
Records read_table(const char* name) {
    Records out;
    if (!Dbfuse(name, nullptr, nullptr, 0)) return out;
    for (int32_t r = 1; r <= Reccount(); ++r) {
        Dbfgoto(r);
        std::vector<std::string> record;
        for (int f = 1; f <= Cur_db->nfields; ++f) record.push_back(Getfld("", f));
        out.push_back(record);
    }
    Dbf_close(nullptr);
    return out;
}

class ExportRun : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        make_database("base.db", utf8(u8"CREATE TABLE client(kod NUMBER(5), naim VARCHAR2(20), summa NUMBER(8,2));"
                                      u8"INSERT INTO client VALUES (1, 'Иванов', 10.5), (2, 'Пётр', NULL),"
                                      u8" (3, NULL, 99999999.99);"
                                      u8"CREATE TABLE empty(a VARCHAR2(3));"));
        view_.texts[Control::table] = "client";
        view_.texts[Control::base] = "base.db";
        view_.texts[Control::Uid] = "user/pass";
    }
    void TearDown() override {
        CloseLeftOpenTable(session_);
        InTempDir::TearDown();
    }
    RunReport run() { return Button1Click(view_, session_); }

    RecordingView view_;
    ExportSession session_;
};

TEST_F(ExportRun, CopiesEveryRowWithItsValuesConverted) {
    RunReport report = run();
    EXPECT_EQ(report.end, RunEnd::completed);
    EXPECT_EQ(report.rows, 3);
    EXPECT_EQ(report.unfit_values, 1);  // 99999999.99 is more than NUMBER(8,2) holds
    EXPECT_EQ(view_.messages, std::vector<std::string>{kDone});
    EXPECT_TRUE(log_.empty()) << log_.summary();
    Records expected = {
        {"     1", "\x88\xA2\xA0\xAD\xAE\xA2" + std::string(14, ' '), "     10.50"},  // Иванов in CP866
        {"     2", "\x8F\xF1\xE2\xE0" + std::string(16, ' '), "          "},          // Пётр; null number: blanks
        {"     3", std::string(20, ' '), "**********"},                               // too long: '*'
    };
    EXPECT_EQ(read_table("client"), expected);
    EXPECT_EQ(ReportLines(report),
              std::vector<std::string>{"SUMMA: чисел, записанных '*' (не помещаются в поле): 1"});
}

TEST_F(ExportRun, ShowsPanelCaptionsAndProgressInOrder) {
    run();
    std::vector<std::string> expected = {
        "show Panel1", "top 98", "caption Соединение с ORACLE", "repaint",
        "caption Открытие таблицы", "repaint",
        "hide Panel1", "repaint", "progress 0", "show ProgressBar1",
        "progress 0", "progress 33", "progress 66", "progress 100",  // the bar ends full
        std::string("message ") + kDone + " | TREVIK", "hide ProgressBar1",
    };
    EXPECT_EQ(view_.events, expected);
    EXPECT_FALSE(view_.visible[Control::Panel1]);
    EXPECT_FALSE(view_.visible[Control::ProgressBar1]);
}

// Each early stop: its message, where the panel is left, and that no file was made.
TEST_F(ExportRun, EveryRefusalShowsItsMessageAndMakesNothing) {
    struct Case {
        const char* table;
        const char* uid;
        const char* message;
        RunEnd end;
        bool panel_shown;
        const char* caption;
    } cases[] = {
        {"", "user/pass", kNoTableName, RunEnd::no_table_name, false, "Panel1"},
        {"0", "user/pass", kNoTableName, RunEnd::no_table_name, false, "Panel1"},     // only zeros
        {" . ", "user/pass", kNoTableName, RunEnd::no_table_name, false, "Panel1"},   // blanks and points
        {"client", "user", kBadUid, RunEnd::bad_user_password, true, "Соединение с ORACLE"},
        {"client", "user/", kBadUid, RunEnd::bad_user_password, true, "Соединение с ORACLE"},
        {"nosuch", "user/pass", kNoSuchTable, RunEnd::no_such_table, true, "Открытие таблицы"},
        {" client", "user/pass", kNoSuchTable, RunEnd::no_such_table, true, "Открытие таблицы"},  // leading blank
        {"x' OR '1'='1", "user/pass", kNoSuchTable, RunEnd::no_such_table, true, "Открытие таблицы"},
        {"../client", "user/pass", kNoSuchTable, RunEnd::no_such_table, true, "Открытие таблицы"},
        {"sub\\client", "user/pass", kNoSuchTable, RunEnd::no_such_table, true, "Открытие таблицы"},
    };
    for (const Case& c : cases) {
        RecordingView view;
        ExportSession session;
        view.texts[Control::table] = c.table;
        view.texts[Control::base] = "base.db";
        view.texts[Control::Uid] = c.uid;
        RunReport report = Button1Click(view, session);
        EXPECT_EQ(report.end, c.end) << c.table << " " << c.uid;
        std::string message = c.message + std::string(c.end == RunEnd::no_such_table ? c.table : "");
        EXPECT_EQ(view.messages, std::vector<std::string>{message}) << c.table << " " << c.uid;
        EXPECT_EQ(view.visible[Control::Panel1], c.panel_shown) << c.table;
        EXPECT_EQ(view.caption, c.caption) << c.table;
        EXPECT_TRUE(view.progress.empty());
        EXPECT_EQ(session.MainConnect.Connected(), c.end == RunEnd::no_such_table) << c.table;
    }
    EXPECT_FALSE(file_exists("client.dbf"));
    EXPECT_FALSE(file_exists("../client.dbf"));
    EXPECT_FALSE(file_exists("nosuch.dbf"));
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// A database box that leads nowhere is told as such, named, before the user/password text
// is looked at (which, empty, would have been refused as a bad password).
TEST_F(ExportRun, ADatabaseThatIsNotThereIsNamed) {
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

TEST_F(ExportRun, UserAndPasswordMayBeEmptyParts) {
    for (const char* uid : {"/pass", "user//", "a/b/c"}) {
        RecordingView view = view_;
        ExportSession session;
        view.texts[Control::Uid] = uid;
        EXPECT_EQ(Button1Click(view, session).end, RunEnd::completed) << uid;
    }
}

TEST_F(ExportRun, LowerCaseAndTrailingBlanksFindTheTable) {
    view_.texts[Control::table] = "Client  ";
    EXPECT_EQ(run().end, RunEnd::completed);
    EXPECT_EQ(read_table("Client").size(), 3u);  // the file is named as typed, without the blanks
    EXPECT_EQ(TableExists("CLIENT", session_.ADO1), 1);
    EXPECT_EQ(TableExists("client\r\n", session_.ADO1), 1);
    EXPECT_EQ(TableExists("cli", session_.ADO1), 0);
}

TEST_F(ExportRun, ATableNameWithAQuoteIsSearchedLiterally) {
    make_database("base.db", "CREATE TABLE \"it's\"(a VARCHAR2(2)); INSERT INTO \"it's\" VALUES ('x');");
    run();  // connects
    EXPECT_EQ(TableExists("it's", session_.ADO1), 1);
    EXPECT_EQ(TableExists("it''s", session_.ADO1), 0);
    EXPECT_EQ(TableExists("it", session_.ADO1), 0);
}

// The where box: blanks, zeros and a leading '#' mean no condition in both queries; the
// count query decides the progress positions, the row query the records.
TEST_F(ExportRun, TheWhereConditionAppliesToBothQueriesOrToNeither) {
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

TEST_F(ExportRun, AnEmptyTableMakesAFileWithItsFieldsAndNoRecords) {
    view_.texts[Control::table] = "empty";
    RunReport report = run();
    EXPECT_EQ(report.end, RunEnd::completed);
    EXPECT_EQ(report.rows, 0);
    EXPECT_EQ(view_.messages, std::vector<std::string>{kDone});
    EXPECT_EQ(view_.progress, (std::vector<int>{0, 100}));
    std::string file = read_file("empty.dbf");
    ASSERT_EQ(file.size(), 32u + 32u + 3u);
    EXPECT_EQ(file.substr(32, 2), std::string("A\0", 2));
    EXPECT_EQ(file[32 + 11], 'C');
    EXPECT_EQ(file[32 + 16], 3);
}

// Rows counted against rows copied: nothing counted divides nothing, more rows than counted
// (a table that grew between the two queries) stay at 100, and big tables do not overflow.
TEST(ProgressPosition, StaysWithinTheBar) {
    struct Case {
        long copied, total;
        int position;
    } cases[] = {
        {0, 3, 0}, {1, 3, 33}, {2, 3, 66}, {0, 0, 0}, {7, 0, 0}, {3, 3, 100}, {9, 3, 100},
        {30000000, 40000000, 75},  // copied * 100 passes 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressPosition(c.copied, c.total), c.position) << c.copied << "/" << c.total;
}

TEST_F(ExportRun, TheConnectionIsKeptAfterItOpened) {
    ASSERT_EQ(run().end, RunEnd::completed);
    view_.texts[Control::base] = "missing.db";
    view_.texts[Control::Uid] = "nobody";  // still refused: the text is checked every run
    EXPECT_EQ(run().end, RunEnd::bad_user_password);
    view_.texts[Control::Uid] = "other/secret";
    EXPECT_EQ(run().end, RunEnd::completed);  // still the first database
    EXPECT_FALSE(file_exists("missing.db"));
    EXPECT_NE(session_.MainConnect.ConnectionString.find("base.db"), std::string::npos);
}

TEST_F(ExportRun, AFailedOpenIsTriedAgainWithTheNextRunsTexts) {
    write_file("not-a-database.db", "plain text, not a database\n");
    view_.texts[Control::base] = "not-a-database.db";
    EXPECT_THROW(run(), db::Error);
    EXPECT_FALSE(session_.MainConnect.Connected());
    EXPECT_EQ(view_.caption, "Соединение с ORACLE");  // left as the error found it
    view_.texts[Control::base] = "base.db";
    EXPECT_EQ(run().end, RunEnd::completed);
    EXPECT_EQ(read_table("client").size(), 3u);
}

TEST_F(ExportRun, DatabaseErrorsReachTheFrontEndWithTheirMessage) {
    view_.texts[Control::where] = "no_such_column = 1";
    try {
        run();
        FAIL() << "the run swallowed the error";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_column"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(view_.visible[Control::Panel1]);
    EXPECT_EQ(view_.caption, "Открытие таблицы");
    EXPECT_FALSE(file_exists("client.dbf"));
}

// A row query that fails after the table file was made: the run's temporary file goes, the
// old file stays as it was (here not even a table), and no table is left open. The
// condition below suits the count query's one column but not the row query's three.
TEST_F(ExportRun, ADatabaseErrorAfterTheFileWasMadeLeavesTheOldFile) {
    write_file("client.dbf", "the old file");
    view_.texts[Control::where] = "1 UNION SELECT 1";
    EXPECT_THROW(run(), db::Error);
    EXPECT_EQ(read_file("client.dbf"), "the old file");
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"base.db", "client.dbf"}));
    EXPECT_TRUE(session_.open_table.empty());
    EXPECT_EQ(Cur_obl, nullptr);
    view_.texts[Control::where] = "";
    EXPECT_EQ(run().end, RunEnd::completed);
    EXPECT_EQ(read_table("client").size(), 3u);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// Each way the output can fail: the run stops with one report carrying the system's
// reason, shows no completion box, leaves the old client.dbf (here a directory, a file of
// other bytes) as it was and no temporary file behind.
TEST_F(ExportRun, AFailedOutputIsReportedOnceAndLeavesTheOldFile) {
    struct Case {
        const char* what;
        const char* table;
        const char* report;
        int reason;
        bool rows_read;
    } cases[] = {
        {"a directory in the way of the rename", "client", "Ошибка замены файла client.dbf", EISDIR, true},
        {"the file-size limit reached by the second record", "client", "Dbfappend - Ошибка записи в файл...", EFBIG,
         true},
        {"a description the engine refuses", "odd", "Dbf_creat - Недопустимая длина поля TXT", 0, false},
    };
    make_database("base.db", "CREATE TABLE odd(txt VARCHAR2(0)); INSERT INTO odd VALUES ('x');");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string old = std::string(c.table) + ".dbf";
        if (c.reason == EISDIR) ASSERT_EQ(mkdir(old.c_str(), 0755), 0);
        else write_file(old, "the old file");
        std::vector<std::string> before = folder_entries();
        RecordingView view = view_;
        view.texts[Control::table] = c.table;
        log_.clear();
        RunReport report;
        {
            // The header and descriptors (130 bytes), the first record (37) and half the next.
            FileSizeLimit limit(c.reason == EFBIG ? 130 + 37 + 18 : RLIM_INFINITY);
            report = Button1Click(view, session_);
        }
        EXPECT_EQ(report.end, RunEnd::engine_failed);
        ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
        EXPECT_EQ(log_.reports()[0].text.rfind(c.report, 0), 0u) << log_.reports()[0].text;
        EXPECT_EQ(log_.reports()[0].reason, c.reason ? std::strerror(c.reason) : "");
        EXPECT_TRUE(view.messages.empty());
        EXPECT_EQ(view.visible[Control::ProgressBar1], c.rows_read);
        EXPECT_EQ(folder_entries(), before);
        if (c.reason != EISDIR) {
            EXPECT_EQ(read_file(old), "the old file");
        }
        std::filesystem::remove_all(old);
        EXPECT_EQ(Cur_obl, nullptr);
        EXPECT_TRUE(session_.open_table.empty());
    }
}

// A link of the table's name is replaced by the new file; the file it pointed to, outside
// the folder, is not written.
TEST_F(ExportRun, ALinkOfTheTablesNameIsReplacedNotFollowed) {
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

// Every allocation of the toolkit and the engine a run makes, failed in turn: each failure
// is reported, and the run neither crashes nor leaks (the sanitizer build checks both).
TEST_F(ExportRun, SurvivesEveryAllocationFailure) {
    long failures_before = mem_failures();
    int reported = 0;
    for (long n = 1;; ++n) {
        ExportSession session;
        RecordingView view = view_;
        log_.clear();
        mem_fail_at(n);
        long failed_before = mem_failures();
        try {
            Button1Click(view, session);
        } catch (const db::Error&) {
        }
        mem_fail_at(0);
        CloseLeftOpenTable(session);
        while (Cur_obl) Dbf_close(nullptr);
        if (mem_failures() == failed_before) break;  // the run made fewer than n allocations
        EXPECT_FALSE(log_.empty()) << "allocation " << n << " failed unreported";
        ++reported;
        ASSERT_LT(n, 5000);
    }
    EXPECT_GT(reported, 20);
    EXPECT_GT(mem_failures(), failures_before);
}

}  // namespace
