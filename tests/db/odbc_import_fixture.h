// What the tests of trevik-import against the throwaway PostgreSQL server of
// tests/db/pg_fixture.sh share (odbc_import_test.cpp, and odbc_import_posix_test.cpp for
// Linux's own cases): a fresh folder, the server's data source and login for the programs
// the test starts, and the server's answer to a query.
#pragma once

#include <string>

#include "app/database.h"
#include "tests/db/pg_source.h"
#include "tests/support/test_support.h"
#include "tests/support/without_presets.h"
#include "toolkit/codepage.h"

// The path of a program of this build.
inline std::string tool(const char* name) { return program_path(name); }

class OdbcImportTest : public WithoutPresets {
protected:
    void SetUp() override {
        WithoutPresets::SetUp();
        use_pg_fixture();
        set_environment("TREVIK_UID", std::string(kPgUser) + "/" + kPgPassword);
    }
    void TearDown() override {
        WithoutPresets::TearDown();
    }
    // The rows of a query on the server, one line each, columns joined by '|' (UTF-8).
    std::string rows(const std::string& sql) {
        auto backend = db::open_odbc(kPgDsn, kPgUser, kPgPassword);
        auto cursor = backend->execute(sql);
        std::string out;
        for (; !cursor->eof(); cursor->next()) {
            for (int i = 0; i < cursor->field_count(); ++i) out += (i ? "|" : "") + utf8_from_cp1251(cursor->value(i));
            out += '\n';
        }
        return out;
    }
};
