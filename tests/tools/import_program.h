// trevik-import run as a user runs it, for the tool tests: a fresh folder with no settings
// file and no TREVIK_UID, the rows a query of an SQLite file gives, and a large table file
// to import. Shared by the cases every system runs and those only Linux makes
// (trevik_import_posix_test.cpp).
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/without_presets.h"
#include "tools/dbf_bytes.h"

// The program.
inline std::string program() { return program_path("trevik-import"); }

// The rows of a query, one line each, columns joined by '|', a null as "~". Opened for
// writing, as any next user opens it: a killed writer's journal is rolled back first.
inline std::string rows(const std::string& db_path, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "<no database>";
    }
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        out = std::string("<") + sqlite3_errmsg(db) + ">";
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i) out += '|';
                const unsigned char* t = sqlite3_column_text(stmt, i);
                out += t ? reinterpret_cast<const char*>(t) : "~";
            }
            out += '\n';
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// s padded with blanks (or cut) to n bytes.
inline std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

// A file of many records, for the runs that are stopped half way.
inline void write_big(const std::string& path, int records) {
    std::vector<std::string> body;
    body.reserve(static_cast<size_t>(records));
    for (int i = 1; i <= records; ++i) {
        char sum[16];
        std::snprintf(sum, sizeof sum, "%8d.%02d", i / 100, i % 100);
        body.push_back(std::string(" ") + pad("row " + std::to_string(i), 20) + sum);
    }
    write_file(path, dbf_bytes({{"NAME", 'C', 20}, {"SUM", 'N', 11, 2}}, body));
}

class TrevikImport : public WithoutPresets {
protected:
    Outcome run(const std::string& args) { return run_program(program() + " " + args); }
};
