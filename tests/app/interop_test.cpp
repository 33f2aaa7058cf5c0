// Exported tables read back by another reader (Debian's python3-dbfread, with CP866) hold
// the source rows value for value, as the conversions define them: text with the letters
// CP866 has, І and і as the Latin letters that look alike, numbers cut to their scale, a
// null or zero number as blanks (which the reader gives as null), and '*' for a number
// that does not fit (also null to the reader).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/export_run.h"
#include "app/recording_view.h"
#include "db/make_database.h"
#include "support/test_support.h"

namespace {

using Lines = std::vector<std::string>;

std::string run_reader(const std::string& file) {
    std::string command = "/usr/bin/python3 " + source_dir() + "/tests/app/dbf_dump.py " + file + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    return out;
}

Lines split_lines(const std::string& text) {
    Lines lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

// A source text as the reader sees it: І and і, which CP866 lacks, become Latin I and i.
std::string seen(const char8_t* source) {
    std::string s = utf8(source);
    for (auto [from, to] : {std::pair<std::string, std::string>{utf8(u8"І"), "I"}, {utf8(u8"і"), "i"}}) {
        for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
    }
    return s;
}

class Interop : public InTempDir {
protected:
    void export_table(const char* table) {
        RecordingView view;
        view.texts[Control::table] = table;
        view.texts[Control::base] = "source.db";
        view.texts[Control::Uid] = "demo//";
        ASSERT_EQ(Button1Click(view, session_).end, RunEnd::completed) << table;
    }
    ExportSession session_;
};

TEST_F(Interop, ExportedTablesReadBackAsTheSourceRows) {
    make_database("source.db", utf8(
        u8"CREATE TABLE client(kod NUMBER(5), fio VARCHAR2(30), summa NUMBER(12,2), data DATE, k NUMBER,"
        u8" prim VARCHAR2(40));"
        u8"INSERT INTO client VALUES"
        u8" (1, 'Іваненко Олесь', 1234.567, '2024-01-15', 42, 'Київ, вул. Січових Стрільців №5'),"
        u8" (2, 'Ёлкина Алёна', NULL, NULL, NULL, NULL),"
        u8" (3, NULL, -0.5, '2023-12-31 23:59:59', 0, 'Їжак і Єнот'),"
        u8" (4, 'Щукин', 0, '', 12345678901, 'Ўў ° ·');"
        u8"CREATE TABLE long_names(address_line_1 VARCHAR2(10), address_line_2 VARCHAR2(10), n INTEGER);"
        u8"INSERT INTO long_names VALUES ('пр. Мира', 'кв. 7', 7);"
        u8"CREATE TABLE own(i INTEGER, r REAL, t TEXT, b BLOB);"
        u8"INSERT INTO own VALUES (-5, 2.25, 'Текст', x'CAFE'), (NULL, NULL, NULL, NULL);"
        u8"CREATE TABLE empty(a VARCHAR2(3));"));

    export_table("client");
    Lines expected = {
        "KOD\tFIO\tSUMMA\tDATA\tK\tPRIM",
        "1\t" + seen(u8"Іваненко Олесь") + "\t1234.56\t2024-01-15\t42\t" + seen(u8"Київ, вул. Січових Стрільців №5"),
        "2\t" + seen(u8"Ёлкина Алёна") + "\t\\N\t\t\\N\t",
        "3\t\t-0.5\t2023-12-31 23:59:59\t\\N\t" + seen(u8"Їжак і Єнот"),
        "4\t" + seen(u8"Щукин") + "\t\\N\t\t\\N\t" + seen(u8"Ўў ° ·"),  // 0 is blanks; the long K is '*'
    };
    EXPECT_EQ(split_lines(run_reader("client.dbf")), expected);

    export_table("long_names");
    EXPECT_EQ(split_lines(run_reader("long_names.dbf")),
              (Lines{"ADDRESS_LI\tADDRESS_L2\tN", seen(u8"пр. Мира\tкв. 7\t7")}));

    export_table("own");
    EXPECT_EQ(split_lines(run_reader("own.dbf")),
              (Lines{"I\tR\tT\tB", seen(u8"-5\t2.25\tТекст\tCAFE"), "\\N\t\\N\t\t"}));

    export_table("empty");
    EXPECT_EQ(split_lines(run_reader("empty.dbf")), (Lines{"A"}));
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

}  // namespace
