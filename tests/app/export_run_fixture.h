// The export run's test fixture: a working folder with an SQLite database of a small client
// table, a recording window whose boxes name it, and readers of what the run left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/export_run.h"
#include "app/recording_view.h"
#include "dbf/dbf.h"
#include "db/make_database.h"
#include "support/test_support.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

// Each test file has its own copy: the name ExportRun is also the run's own class.
namespace {


using Records = std::vector<std::vector<std::string>>;

inline const char* const kNoTableName = "Не задано имя таблицы !";
inline const char* const kBadUid = "Неверное имя пользователя и пароль";
inline const char* const kNoSuchTable = "Нет таблицы с указанным именем: ";  // then the name
inline const char* const kDone = "Таблица выгружена в DBF";

// The names in the working folder, in order.
inline std::vector<std::string> folder_entries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline bool file_exists(const std::string& path) { return os_path_kind(path.c_str(), OS_NO_LINK) != OS_NOTHING; }

// Every record of a table file, field texts as stored.
inline Records read_table(const char* name) {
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

    // One way the output can fail, and what the run must do then: stop with one report
    // carrying the system's reason, show no completion box, leave the old TABLE.dbf (a
    // folder when reason is EISDIR, else a file of other bytes) as it was and no temporary
    // file behind. click runs the export with the view it is given.
    struct FailedOutput {
        const char* what;
        const char* table;
        const char* report;
        int reason;
        bool rows_read;
    };
    void expect_failed_output(const FailedOutput& c, const std::function<RunReport(RecordingView&)>& click) {
        SCOPED_TRACE(c.what);
        std::string old = std::string(c.table) + ".dbf";
        if (c.reason == EISDIR) ASSERT_TRUE(std::filesystem::create_directory(old));
        else write_file(old, "the old file");
        std::vector<std::string> before = folder_entries();
        RecordingView view = view_;
        view.texts[Control::table] = c.table;
        log_.clear();
        RunReport report = click(view);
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

    RecordingView view_;
    ExportSession session_;
};

}  // namespace
