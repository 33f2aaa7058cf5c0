// Exported tables read back by another reader (Debian's python3-dbfread, with CP866) hold
// the source rows value for value, as the conversions define them: text with the letters
// CP866 has, І and і as the Latin letters that look alike, numbers cut to their scale, a
// null or zero number as blanks (which the reader gives as null), and '*' for a number
// that does not fit (also null to the reader).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/export_run.h"
#include "app/recording_view.h"
#include "db/make_database.h"
#include "dbf/dbf.h"
#include "support/test_support.h"
#include "toolkit/codepage.h"

namespace {

using Lines = std::vector<std::string>;

// The file (its name in UTF-8, as on disk) as the reader prints it.
std::string run_reader(const std::string& file) {
    std::string quoted = "'";
    for (char c : file) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    std::string command = "/usr/bin/python3 " + source_dir() + "/tests/app/dbf_dump.py " + quoted + "' 2>&1";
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
        RunReport report = Button1Click(view, session_);
        ASSERT_EQ(report.end, RunEnd::completed) << table;
        report_ = ReportLines(report);
    }
    ExportSession session_;
    std::vector<std::string> report_;  // of the last export, Windows-1251
};

std::string sql_text(const char8_t* text) {
    std::string out = "'";
    for (char c : utf8(text)) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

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
              (Lines{"ADDRESS_L1\tADDRESS_L2\tN", seen(u8"пр. Мира\tкв. 7\t7")}));

    export_table("own");
    EXPECT_EQ(split_lines(run_reader("own.dbf")),
              (Lines{"I\tR\tT\tB", seen(u8"-5\t2.25\tТекст\tCAFE"), "\\N\t\\N\t\t"}));

    export_table("empty");
    EXPECT_EQ(split_lines(run_reader("empty.dbf")), (Lines{"A"}));
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

}  // namespace

// Every character a text holds lands on itself where CP866 has it, and otherwise on a
// stand-in of one byte that is never another letter; field names made of Cyrillic column
// names are CP866 too. A reader of the file sees the texts below.
TEST_F(Interop, TextsKeepTheirLettersAndNeverGainOthers) {
    struct Case {
        const char8_t* source;
        const char8_t* read;
    } cases[] = {
        {u8"м’ясо", u8"м'ясо"},
        {u8"«Ромашка» — 2…", u8"\"Ромашка\" - 2."},
        {u8"Ґанок „Біля ставу“", u8"Ганок \"Бiля ставу\""},
        {u8"Привет, Ёж №5 °", u8"Привет, Ёж №5 °"},
        {u8"€5 ± 1‰ ™ • †", u8"E5 + 1% T * +"},
    };
    std::string sql = utf8(u8"CREATE TABLE \"товары\"(\"наименование\" VARCHAR2(30), \"цена\" NUMBER(4));");
    Lines expected = {utf8(u8"НАИМЕНОВАН\tЦЕНА")};
    int n = 0;
    for (const Case& c : cases) {
        std::string k = std::to_string(++n);
        sql += utf8(u8"INSERT INTO \"товары\" VALUES (") + sql_text(c.source) + ", " + k + ");";
        expected.push_back(utf8(c.read) + "\t" + k);
    }
    make_database("source.db", sql);
    export_table("товары");
    EXPECT_EQ(split_lines(run_reader(utf8(u8"товары.dbf"))), expected);
    EXPECT_EQ(report_, (std::vector<std::string>{
                           "НАИМЕНОВАНИЕ -> НАИМЕНОВАН (имя обрезано до 10 символов)",
                           "НАИМЕНОВАН: символов, которых нет в CP866, записано похожими: 15"}));
}

// A character neither Windows-1251 nor CP866 has is its look-alike where there is one
// (a letter without its marks, the nearest Russian letter, Р for ₽), else '?', and each is
// counted; one only CP866 has is itself.
TEST_F(Interop, CharactersTheFileLacksAreLookAlikesOrCountedQuestionMarks) {
    make_database("source.db", utf8(u8"CREATE TABLE letters(id NUMBER(2), t VARCHAR2(20));"
                                    u8"INSERT INTO letters VALUES (1, 'Crème brûlée'), (2, 'ӘҚҢҒҮҰҺӨ'), (3, '100 ₽'),"
                                    u8" (4, 'Smile 😀'), (5, '√ ░');"));
    export_table("letters");
    EXPECT_EQ(split_lines(run_reader("letters.dbf")),
              (Lines{"ID\tT", "1\tCreme brulee", utf8(u8"2\tАКНГУУХО"), utf8(u8"3\t100 Р"), "4\tSmile ?",
                     utf8(u8"5\t\u221A \u2591")}));
    EXPECT_EQ(report_, (std::vector<std::string>{"T: символов, которых нет в CP866, записано похожими: 12",
                                                 "T: символов, которых нет в CP866 и нечем заменить, записано '?': 1"}));
}

// Numbers arrive in plain decimal form whatever SQLite's own text of them, and a value that
// is still no plain number, or does not fit, is starred, never laid out as another number.
// The reader parses every number field of the file.
TEST_F(Interop, NumbersReadBackAsTheNumbersTheDatabaseHolds) {
    struct Case {
        const char* value;  // SQL
        const char* read;   // as the reader parses the field of NUMBER(25,8); \N: blank or starred
    } cases[] = {
        {"1e-07", "1e-07"},
        {"1.5e15", "1500000000000000.0"},
        {"-2.5e-3", "-0.0025"},
        {"123.456789123", "123.45678912"},  // cut, not rounded
        {"1.5e20", "\\N"},                   // 21 digits and 8 decimals: longer than 25
        {"9.99e307", "\\N"},
        {"9e999", "\\N"},                    // Inf
        {"'abc'", "\\N"},                    // text in a numeric column
        {"'12,5'", "\\N"},
        {"'.'", "\\N"},                     // no digit: no number (and no zero)
        {"x'1234'", "\\N"},                 // a blob is no number, whatever its bytes
        {"x''", "\\N"},
        {"0", "\\N"},                        // a zero is blanks, as a null is
        {"NULL", "\\N"},
    };
    std::string sql = "CREATE TABLE nums(k NUMBER(3), v NUMBER(25,8));";
    Lines expected = {"K\tV"};
    int n = 0;
    for (const Case& c : cases) {
        std::string k = std::to_string(++n);
        sql += "INSERT INTO nums VALUES (" + k + ", " + c.value + ");";
        expected.push_back(k + "\t" + c.read);
    }
    // SQLite's own REAL type: the field is made to the values, written out.
    sql += "CREATE TABLE reals(x REAL); INSERT INTO reals VALUES (1e-07), (2.5), (-1.5e15), (NULL);";
    // A REAL keeps every digit that tells it from its neighbours, and the field cuts them.
    sql += "CREATE TABLE exact(a NUMBER(20,2), b NUMBER(20,17), c NUMBER(20,16));"
           "INSERT INTO exact VALUES (12345678901234.567, 0.1 + 0.2, 2.0 / 3), (-12345678901234.567, 0.3, 0.1);";
    make_database("source.db", sql);

    export_table("nums");
    EXPECT_EQ(split_lines(run_reader("nums.dbf")), expected);
    EXPECT_EQ(report_, (std::vector<std::string>{
                           "V: чисел, записанных '*' (не помещаются в поле): 2",
                           "V: значений, записанных '*' (не число): 6",
                           "V: дробных частей, обрезанных по десятичным знакам поля (8): 1",
                           "V: нулей, записанных пробелами (как пустое значение): 1"}));
    export_table("reals");
    EXPECT_EQ(split_lines(run_reader("reals.dbf")), (Lines{"X", "1e-07", "2.5", "-1500000000000000.0", "\\N"}));
    EXPECT_TRUE(report_.empty());
    export_table("exact");
    EXPECT_EQ(split_lines(run_reader("exact.dbf")),
              (Lines{"A\tB\tC", "12345678901234.56\t0.30000000000000004\t0.6666666666666666",
                     "-12345678901234.56\t0.3\t0.1"}));
    EXPECT_EQ(report_, (std::vector<std::string>{"A: дробных частей, обрезанных по десятичным знакам поля (2): 2"}));
    // The stored digits themselves, which the reader's floats would round.
    ASSERT_NE(Dbfuse_read("exact", nullptr, nullptr, 0), nullptr);
    EXPECT_STREQ(Getfld("A", 0), "     12345678901234.56");
    EXPECT_STREQ(Getfld("B", 0), "   0.30000000000000004");
    Dbf_close(nullptr);
}

// Each NUMBER(p,s) field holds every value of its declaration, the extremes and negatives
// included; under the precision widths it is p long, and the values it cannot hold are
// starred and counted, with the line saying which widths keep them.
TEST_F(Interop, NumericFieldsHoldEveryValueOfTheirType) {
    make_database("source.db",
                  "CREATE TABLE decl(vat NUMBER(3,2), disc NUMBER(5,4), frac NUMBER(2,2), s8 NUMBER(8,2),"
                  " s12 NUMBER(12,2), id NUMBER(10));"
                  "INSERT INTO decl VALUES (9.99, 9.9999, 0.99, 999999.99, 9999999999.99, 9999999999),"
                  " (-9.99, -9.9999, -0.99, -999999.99, -9999999999.99, -9999999999),"
                  " (0.2, 0.0725, 0.5, 12.5, 1234.5, 42);");
    export_table("decl");
    EXPECT_EQ(split_lines(run_reader("decl.dbf")),
              (Lines{"VAT\tDISC\tFRAC\tS8\tS12\tID", "9.99\t9.9999\t0.99\t999999.99\t9999999999.99\t9999999999",
                     "-9.99\t-9.9999\t-0.99\t-999999.99\t-9999999999.99\t-9999999999",
                     "0.2\t0.0725\t0.5\t12.5\t1234.5\t42"}));
    EXPECT_TRUE(report_.empty());

    session_.output.precision_widths = true;
    export_table("decl");
    EXPECT_EQ(split_lines(run_reader("decl.dbf")),
              (Lines{"VAT\tDISC\tFRAC\tS8\tS12\tID", "\\N\t\\N\t\\N\t\\N\t\\N\t9999999999",
                     "\\N\t\\N\t\\N\t\\N\t\\N\t\\N", "\\N\t\\N\t\\N\t12.5\t1234.5\t42"}));
    const std::string keeps = " (не помещаются в поле длиной в точность столбца; их сохраняет --widths=type, в trevik.ini widths = type): ";
    EXPECT_EQ(report_, (std::vector<std::string>{"VAT: чисел, записанных '*'" + keeps + "3",
                                                 "DISC: чисел, записанных '*'" + keeps + "3",
                                                 "FRAC: чисел, записанных '*'" + keeps + "3",
                                                 "S8: чисел, записанных '*'" + keeps + "2",
                                                 "S12: чисел, записанных '*'" + keeps + "2",
                                                 "ID: чисел, записанных '*'" + keeps + "1"}));
}

// Every column SELECT * returns has its own field, generated columns included, up to the
// most fields a table file holds; a wider table is refused before any file is made.
TEST_F(Interop, EveryColumnGoesToItsOwnField) {
    auto wide = [](const char* name, int columns) {
        std::string names, values;
        for (int i = 1; i <= columns; ++i) {
            names += i > 1 ? ", c" : "c";
            names += std::to_string(i);
            names += " INTEGER";
            values += i > 1 ? ", " : "";
            values += std::to_string(i);
        }
        return std::string("CREATE TABLE ") + name + "(" + names + "); INSERT INTO " + name + " VALUES (" + values + ");";
    };
    make_database("source.db",
                  "CREATE TABLE g(a INTEGER, b INTEGER GENERATED ALWAYS AS (a * 2) VIRTUAL, c VARCHAR2(3),"
                  " d INTEGER GENERATED ALWAYS AS (a + 100) STORED, e VARCHAR2(3));"
                  "INSERT INTO g(a, c, e) VALUES (1, 'c1', 'e1'), (2, 'c2', 'e2');" +
                      wide("w1022", 1022) + wide("w1023", 1023) + wide("w2000", 2000));
    export_table("g");
    EXPECT_EQ(split_lines(run_reader("g.dbf")), (Lines{"A\tB\tC\tD\tE", "1\t2\tc1\t101\te1", "2\t4\tc2\t102\te2"}));

    export_table("w1022");
    Lines lines = split_lines(run_reader("w1022.dbf"));
    ASSERT_EQ(lines.size(), 2u);
    std::string row;
    for (int i = 1; i <= 1022; ++i) {
        row += i > 1 ? "\t" : "";
        row += std::to_string(i);
    }
    EXPECT_EQ(lines[1], row);

    for (const char* table : {"w1023", "w2000"}) {
        RecordingView view;
        view.texts = {{Control::table, table}, {Control::base, "source.db"}, {Control::Uid, "demo//"}};
        EXPECT_EQ(Button1Click(view, session_).end, RunEnd::too_many_columns) << table;
        EXPECT_EQ(view.messages, std::vector<std::string>{TooManyColumnsMessage(std::atoi(table + 1))});
        EXPECT_EQ(read_file(std::string(table) + ".dbf"), "") << "no file is made";
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// Every table is found under every spelling of its name the run accepts, and read by the
// name the catalogue holds, quoted, whatever it holds: Cyrillic letters, a word of SQL, a
// blank, a point or a quote, or the name of a catalogue view. The condition stays the
// user's own text.
TEST_F(Interop, EveryTableIsFoundAndReadByItsName) {
    make_database("source.db", utf8(
        u8"CREATE TABLE \"клиенты\"(\"имя\" VARCHAR2(10)); INSERT INTO \"клиенты\" VALUES ('Ёлкина');"
        u8"CREATE TABLE tab(x VARCHAR2(4)); INSERT INTO tab VALUES ('tab1');"
        u8"CREATE TABLE col(x VARCHAR2(4)); INSERT INTO col VALUES ('col1');"
        u8"CREATE TABLE \"order\"(n INTEGER); INSERT INTO \"order\" VALUES (1), (2), (3);"
        u8"CREATE TABLE \"my table\"(n INTEGER); INSERT INTO \"my table\" VALUES (4);"
        u8"CREATE TABLE \"x.y\"(n INTEGER); INSERT INTO \"x.y\" VALUES (5);"
        u8"CREATE TABLE \"it's\"(n INTEGER); INSERT INTO \"it's\" VALUES (6);"
        u8"CREATE TABLE \"a\"\"b\"(n INTEGER); INSERT INTO \"a\"\"b\" VALUES (7);"));
    struct Case {
        const char* typed;   // Windows-1251
        const char* where;
        const char* file;
        Lines read;
    } cases[] = {
        {"клиенты", "", "клиенты.dbf", {utf8(u8"ИМЯ"), utf8(u8"Ёлкина")}},
        {"КЛИЕНТЫ", "", "КЛИЕНТЫ.dbf", {utf8(u8"ИМЯ"), utf8(u8"Ёлкина")}},
        {"Клиенты  ", "", "Клиенты.dbf", {utf8(u8"ИМЯ"), utf8(u8"Ёлкина")}},
        {"tab", "", "tab.dbf", {"X", "tab1"}},
        {"COL", "", "COL.dbf", {"X", "col1"}},
        {"order", "n > 1", "order.dbf", {"N", "2", "3"}},
        {"my table", "", "my table.dbf", {"N", "4"}},
        {"x.y", "", "x.dbf", {"N", "5"}},  // the file name ends at the first point
        {"it's", "", "it's.dbf", {"N", "6"}},
        {"A\"B", "", "A\"B.dbf", {"N", "7"}},
    };
    for (const Case& c : cases) {
        RecordingView view;
        view.texts = {{Control::table, c.typed}, {Control::base, "source.db"}, {Control::Uid, "demo//"},
                      {Control::where, c.where}};
        RunReport report = Button1Click(view, session_);
        ASSERT_EQ(report.end, RunEnd::completed) << c.typed;
        EXPECT_EQ(report.rows, static_cast<long>(c.read.size()) - 1) << c.typed;
        // The bar ends full; the position before that shows what the count saw.
        ASSERT_GE(view.progress.size(), 2u) << c.typed;
        EXPECT_EQ(view.progress.back(), 100) << c.typed;
        EXPECT_EQ(view.progress[view.progress.size() - 2], c.read.size() > 2 ? 50 : 0)
            << c.typed << ": the count saw the same rows";
        EXPECT_EQ(split_lines(run_reader(utf8_from_cp1251(c.file))), c.read) << c.typed;
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}
