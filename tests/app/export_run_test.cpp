// The export run against a recording window and real SQLite databases: its messages, what
// it shows, the queries it makes, the connection it keeps, and the file it writes.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/export_run_fixture.h"

namespace {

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

// Each way the output can fail that every system makes: a folder in the way of the
// rename, and a description the engine refuses (the file-size limit is Linux's:
// ExportRunPosix.TheFileSizeLimitIsAFailedOutput).
TEST_F(ExportRun, AFailedOutputIsReportedOnceAndLeavesTheOldFile) {
    make_database("base.db", "CREATE TABLE odd(txt VARCHAR2(0)); INSERT INTO odd VALUES ('x');");
    const FailedOutput cases[] = {
        {"a directory in the way of the rename", "client", "Ошибка замены файла client.dbf", EISDIR, true},
        {"a description the engine refuses", "odd", "Dbf_creat - Недопустимая длина поля TXT", 0, false},
    };
    for (const FailedOutput& c : cases)
        expect_failed_output(c, [this](RecordingView& view) { return Button1Click(view, session_); });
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
