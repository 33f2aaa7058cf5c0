// The round trip, run as the programs: a table exported, the file imported into a new
// database, and that table exported again gives the same file, byte for byte but for the
// header's date bytes, for random tables of every value the export keeps.

#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/make_database.h"
#include "support/test_support.h"
#include "support/without_presets.h"

namespace {

std::string tool(const char* name) { return program_path(name); }

// The file with its date bytes (1-3 and the stamp's 12-14) zeroed.
std::string without_dates(std::string file) {
    for (size_t at : {1, 2, 3, 12, 13, 14})
        if (at < file.size()) file[at] = 0;
    return file;
}

// Letters both code pages of the trip hold, so every text is kept.
const std::vector<std::string>& alphabet() {
    static const std::vector<std::string> letters = [] {
        std::vector<std::string> out;
        for (char c = 'A'; c <= 'Z'; ++c) out.push_back(std::string(1, c));
        for (const char* s : {"a", "z", "0", "9", " ", ".", ",", "-", "'", "\"", "%", "(", "/"}) out.push_back(s);
        for (const char8_t* s : {u8"А", u8"Я", u8"а", u8"я", u8"Ж", u8"щ", u8"Ё", u8"ё", u8"№", u8"Ї", u8"є"})
            out.push_back(utf8(s));
        return out;
    }();
    return letters;
}

struct Column {
    std::string type;  // NUMBER(p,s), NUMBER(p), VARCHAR2(n)
    int p = 0, s = 0, n = 0;
};

std::string random_value(const Column& c, std::mt19937& random) {
    if (random() % 10 == 0) return "NULL";
    if (c.n > 0) {
        size_t length = random() % static_cast<unsigned>(c.n + 1);
        std::string text;
        size_t characters = 0;
        while (characters < length) {
            text += alphabet()[random() % alphabet().size()];
            ++characters;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();  // the import cuts them
        std::string quoted = "'";
        for (char ch : text) {
            quoted += ch;
            if (ch == '\'') quoted += '\'';
        }
        return quoted + "'";
    }
    // Digits that fit the field as the export writes them: the integer part ("0" at least)
    // and its sign, then the point and s decimals, p long together.
    int room = c.p - (c.s > 0 ? c.s + 1 : 0);
    if (room < 1) return "NULL";
    bool negative = room >= 2 && random() % 2;
    int whole = 1 + static_cast<int>(random() % static_cast<unsigned>(room - (negative ? 1 : 0)));
    std::string text = negative ? "-" : "";
    for (int k = 0; k < whole; ++k)
        text += static_cast<char>('0' + (k == 0 && whole > 1 ? 1 + random() % 9 : random() % 10));
    if (c.s > 0) {
        text += '.';
        for (int k = 0; k < c.s; ++k) text += static_cast<char>('0' + random() % 10);
    }
    return text;
}

using RoundTrip = WithoutPresets;

TEST_F(RoundTrip, ExportImportExportGivesTheSameFile) {
    std::mt19937 random(1226);
    for (int trial = 0; trial < 30; ++trial) {
        // Both width rules of numeric fields, each program told the same one.
        std::string widths = trial % 3 == 2 ? " --widths=precision" : "";
        std::vector<Column> columns;
        int count = 1 + static_cast<int>(random() % 8);
        std::string create = "CREATE TABLE t(";
        for (int i = 0; i < count; ++i) {
            Column c;
            switch (random() % 3) {
            case 0:
                c.p = 2 + static_cast<int>(random() % 14);
                c.s = 1 + static_cast<int>(random() % static_cast<unsigned>(std::min(c.p - 1, 6)));
                c.type = "NUMBER(" + std::to_string(c.p) + "," + std::to_string(c.s) + ")";
                break;
            case 1:
                c.p = 1 + static_cast<int>(random() % 15);
                c.type = "NUMBER(" + std::to_string(c.p) + ")";
                break;
            default:
                c.n = 1 + static_cast<int>(random() % 40);
                c.type = "VARCHAR2(" + std::to_string(c.n) + ")";
                break;
            }
            create += (i ? ", c" : "c") + std::to_string(i) + " " + c.type;
            columns.push_back(c);
        }
        std::string sql = create + ");";
        int rows = static_cast<int>(random() % 40);
        for (int r = 0; r < rows; ++r) {
            sql += "INSERT INTO t VALUES (";
            for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + random_value(columns[i], random);
            sql += ");";
        }
        std::string first = "first" + std::to_string(trial) + ".db", second = "second" + std::to_string(trial) + ".db";
        make_database(first, sql);
        std::string again = "again" + std::to_string(trial);
        ASSERT_TRUE(std::filesystem::create_directory(again));
        Outcome a = run_program(tool("trevik-export") + widths + " --base " + first + " t");
        ASSERT_EQ(a.status, 0) << create << a.err;
        Outcome b = run_program(tool("trevik-import") + widths + " --base " + second + " t.dbf");
        ASSERT_EQ(b.status, 0) << create << b.out << b.err;
        Outcome c = run_program(tool("trevik-export") + widths + " --base ../" + second + " t", again);
        ASSERT_EQ(c.status, 0) << create << c.err;
        EXPECT_EQ(without_dates(read_file(again + "/t.dbf")), without_dates(read_file("t.dbf")))
            << "trial " << trial << ": " << sql;
    }
}

}  // namespace
