// trevik-export run as a user runs it, for the tool tests: a fresh folder with a small
// demo database, no settings file and no TREVIK_UID, and a check on every run that the
// password never shows. Shared by the cases every system runs and those only Linux makes
// (trevik_export_posix_test.cpp).
#pragma once

#include <string>

#include "db/make_database.h"
#include "support/test_support.h"
#include "support/without_presets.h"

inline const char* const kPassword = "Pa55-w0rd";

class TrevikExport : public WithoutPresets {
protected:
    void SetUp() override {
        WithoutPresets::SetUp();
        make_database("demo.db", utf8(u8"CREATE TABLE client(kod NUMBER(2), fio VARCHAR2(20));"
                                      u8"INSERT INTO client VALUES (1, 'Пётр'), (1234, 'Олеся');"));
    }
    Outcome run(const std::string& args) {
        Outcome r = run_program(program_path("trevik-export") + " " + args);
        EXPECT_EQ(r.out.find(kPassword), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find(kPassword), std::string::npos) << r.err;
        return r;
    }
};
