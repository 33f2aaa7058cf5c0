// The export run's test fixture: a working folder with an SQLite database of a small client
// table, a recording window whose boxes name it, and readers of what the run left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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

    RecordingView view_;
    ExportSession session_;
};

}  // namespace
