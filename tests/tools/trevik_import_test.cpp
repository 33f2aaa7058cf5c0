// trevik-import, run as a program: what each field type becomes in the database, the code
// page's sources, every refusal (the database left as it was), the modes, and what a
// killed run or a file-size limit leaves. Files are made byte by byte (dbf_bytes.h).

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "db/make_database.h"
#include "import_program.h"
#include "support/test_support.h"
#include "tools/dbf_bytes.h"
#include "toolkit/codepage.h"

namespace {

std::string cp866(const char8_t* text) { return cp866_from_utf8(utf8(text)); }

std::string left(const std::string& s, size_t n) {
    std::string out(n, ' ');
    out.replace(n - s.size(), s.size(), s);
    return out;
}

// NAME C,10; SUM N,8,2; QTY N,5; RATE F,10,3; BORN D; OK L; NOTE M: one record of each
// kind of value, a deleted one, one of blanks and one of values that cannot be read.
const std::vector<DbfFieldBytes> kEveryType = {{"NAME", 'C', 10}, {"SUM", 'N', 8, 2}, {"QTY", 'N', 5},
                                               {"RATE", 'F', 10, 3}, {"BORN", 'D', 8}, {"OK", 'L', 1},
                                               {"NOTE", 'M', 10}};

void write_every_type() {
    std::vector<int> blocks;
    write_file("t.dbt", dbt_bytes({cp866(u8"Заметка\r\nвторая строка  "), "x"}, &blocks));
    auto memo = [&](int i) { return left(std::to_string(blocks[static_cast<size_t>(i)]), 10); };
    std::vector<std::string> records = {
        std::string(" ") + pad(cp866(u8"Пётр"), 10) + "   12.50" + "   42" + "    -1.500" + "20240229" + "T" + memo(0),
        std::string("*") + pad("gone", 10) + "    1.00" + "    1" + "     1.000" + "20240101" + "F" + memo(1),
        std::string(" ") + std::string(10, ' ') + std::string(8, ' ') + std::string(5, ' ') + std::string(10, ' ') +
            std::string(8, ' ') + " " + std::string(10, ' '),
        std::string(" ") + pad("  lead", 10) + "********" + "  1x3" + "      abc." + "20230230" + "X" + std::string(10, ' '),
        std::string(" ") + pad("n", 10) + "    -.50" + "  -07" + "      .250" + "00000000" + "?" + std::string(10, ' '),
    };
    write_file("t.dbf", dbf_bytes(kEveryType, records, 0x83));
}

TEST_F(TrevikImport, EveryTypeArrivesAsTheFileHoldsItOrAsACountedNull) {
    write_every_type();
    Outcome r = run("--base new.db t.dbf");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(rows("new.db", "SELECT sql FROM sqlite_master"),
              "CREATE TABLE \"t\" (\"NAME\" VARCHAR2(10), \"SUM\" NUMBER(6,2), \"QTY\" NUMBER(4), "
              "\"RATE\" NUMBER(8,3), \"BORN\" DATE, \"OK\" BOOLEAN, \"NOTE\" CLOB)\n");
    EXPECT_EQ(rows("new.db", "SELECT NAME, SUM, QTY, RATE, BORN, OK, NOTE, typeof(QTY) FROM t"),
              utf8(u8"Пётр|12.5|42|-1.5|2024-02-29|1|Заметка\r\nвторая строка  |integer\n") +
                  "~|~|~|~|~|~|~|null\n"
                  "  lead|~|~|~|~|~|~|null\n"
                  "n|-0.5|-7|0.25|~|~|~|integer\n");
    EXPECT_EQ(r.out, utf8(u8"TREVIK: Таблица загружена из DBF\n"
                          u8"TREVIK: SUM: чисел, записанных '*' (не поместились в поле), сохранено пустыми: 1\n"
                          u8"TREVIK: QTY: значений, которые не число, сохранено пустыми: 1\n"
                          u8"TREVIK: RATE: значений, которые не число, сохранено пустыми: 1\n"
                          u8"TREVIK: BORN: невозможных дат сохранено пустыми: 1\n"
                          u8"TREVIK: OK: логических значений не из T, F, Y, N сохранено пустыми: 1\n"
                          u8"TREVIK: записей, помеченных удалёнными, пропущено: 1\n"));
    EXPECT_NE(r.err.find("trevik-import: 4 rows read from t.dbf into t in "), std::string::npos) << r.err;

    // The deleted record too, the blanks of texts kept, the fields taken as p wide.
    r = run("--base new.db --table t2 --with-deleted --keep-blanks --widths=precision t.dbf");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(rows("new.db", "SELECT sql FROM sqlite_master WHERE name = 't2'").find("\"SUM\" NUMBER(8,2), \"QTY\" NUMBER(5)"),
              std::string::npos);
    EXPECT_EQ(rows("new.db", "SELECT NAME, NOTE FROM t2 WHERE OK = 0"), "gone      |x\n");
    EXPECT_NE(r.out.find(utf8(u8"записей, помеченных удалёнными, загружено: 1")), std::string::npos) << r.out;
}

TEST_F(TrevikImport, TheCodePageComesFromTheOptionTheHeaderTheCpgOrIsCp866) {
    struct Case {
        unsigned char language;
        const char* cpg;       // nullptr: no .cpg
        const char* encoding;  // nullptr: no --encoding
        std::string byte;      // the field's one byte
        std::string stored;    // the text stored (UTF-8), "~" for a null
    } cases[] = {
        {0, nullptr, nullptr, "\x86", utf8(u8"Ж")},   // CP866 by default
        {0xC9, nullptr, nullptr, "\xC6", utf8(u8"Ж")},  // the language byte names CP1251
        {0x65, nullptr, nullptr, "\x86", utf8(u8"Ж")},  // ... and CP866
        {0, "1251", nullptr, "\xC6", utf8(u8"Ж")},    // a .cpg beside the file
        {0, " ANSI 1251\r\n", nullptr, "\xC6", utf8(u8"Ж")},
        {0x26, nullptr, "1251", "\xC6", utf8(u8"Ж")},  // the option over the header
        {0, nullptr, "koi8-r", "\xF6", utf8(u8"Ж")},
        {0, nullptr, "cp1251", "\x98", "~"},  // a byte CP1251 has no character for
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string table = "c" + std::to_string(++n);
        write_file(table + ".dbf", dbf_bytes({{"T", 'C', 1}}, {std::string(" ") + c.byte}, 0x03, c.language));
        if (c.cpg) write_file(table + ".cpg", c.cpg);
        Outcome r = run("--base new.db " + (c.encoding ? "--encoding " + std::string(c.encoding) + " " : "") + table +
                        ".dbf");
        ASSERT_EQ(r.status, 0) << table << r.out << r.err;
        EXPECT_EQ(rows("new.db", "SELECT T FROM " + table), c.stored + "\n") << table;
        if (c.stored == "~") {
            EXPECT_NE(r.out.find(utf8(u8"T: текстов с байтами, которых нет в кодовой странице")), std::string::npos)
                << r.out;
        }
    }
    write_file("x.dbf", dbf_bytes({{"T", 'C', 1}}, {" a"}));
    Outcome r = run("--base new.db --encoding utf-8 x.dbf");
    EXPECT_EQ(r.status, 9) << r.out;
    EXPECT_NE(r.out.find(utf8(u8"кодовая страница utf-8 (--encoding) неизвестна или не однобайтовая")), std::string::npos)
        << r.out;
}

// A file of two fields and three records, and the damaged forms of it.
const std::vector<DbfFieldBytes> kSmall = {{"NAME", 'C', 6}, {"SUM", 'N', 6, 2}};
const std::vector<std::string> kSmallRecords = {" first   1.50", " secnd  -2.00", " third  10.25"};

TEST_F(TrevikImport, EveryRefusalLeavesTheDatabaseAsItWas) {
    std::string good = dbf_bytes(kSmall, kSmallRecords);
    std::string wide_record = dbf_bytes(kSmall, kSmallRecords);
    wide_record[10] = 14;  // the record length no longer the fields' sum
    std::string foxpro = good;
    foxpro[0] = 0x30;
    std::string bad_type = good;
    bad_type[32 + 32 + 11] = 'B';
    std::string memo_fields = dbf_bytes({{"NOTE", 'M', 10}}, {std::string(" ") + std::string(10, ' ')}, 0x83);
    struct Case {
        std::string file;       // bytes of in.dbf
        std::string args;
        std::string message;    // part of the message line
        int status;
    } cases[] = {
        // Each cause its own exit status, the same number as the export's where it has the cause.
        {good, "", utf8(u8"Таблица kept уже есть"), 10},
        {good, "--append --table nosuch", utf8(u8"Нет таблицы с указанным именем! (nosuch)"), 6},
        {good, "--append --table other", utf8(u8"В таблице other нет столбца для поля SUM"), 11},
        {good, "--append --table texts", utf8(u8"Столбец sum (INTEGER) целый, а у поля есть дробная часть SUM (N,6,2)"), 11},
        {good, "--append --table short", utf8(u8"Столбец name (VARCHAR2(4)) короче поля NAME (C,6)"), 11},
        {good.substr(0, good.size() - 6), "--table fresh", utf8(u8"не соответствует заголовку: 3 записей по 13 байт"), 9},
        {good + std::string(13, ' '), "--table fresh", utf8(u8"--salvage прочтёт целые записи, которые в нём есть: 4"), 9},
        {dbf_bytes(kSmall, kSmallRecords, 0x03, 0, 5), "--table fresh", utf8(u8"5 записей по 13 байт"), 9},
        {wide_record, "--table fresh", utf8(u8"длина записи в заголовке (14) не равна сумме длин полей (13)"), 9},
        {foxpro, "--table fresh", utf8(u8"не таблица dBASE III (байт версии 0x30)"), 9},
        {bad_type, "--table fresh", utf8(u8"поле 2 (SUM): тип B не читается"), 9},
        {good.substr(0, 20), "--table fresh", utf8(u8"файл короче заголовка таблицы dBASE"), 9},
        {memo_fields, "--table fresh", utf8(u8"нет файла примечаний in.dbt для полей M"), 9},
        {good, "--table ' '", utf8(u8"Не задано имя таблицы !"), 1},
        {good, "--uid nobody --table fresh", utf8(u8"Неверное имя пользователя и пароль"), 5},
        // The database is looked for before the password is: a typo is no bad password. A
        // missing SQLite file is made only for a table to be created.
        {good, "--base nowhere --uid nobody --table fresh",
         utf8(u8"База данных nowhere не найдена: нет ни файла, ни источника данных ODBC с таким именем"), 4},
        {good, "--base gone.db --append --table kept", utf8(u8"Нет файла базы данных: gone.db"), 4},
        {good, "--base . --table fresh", utf8(u8"Не файл базы данных (папка): ."), 4},
    };
    make_database("db.db", "CREATE TABLE kept(name VARCHAR2(6), sum NUMBER(6,2)); INSERT INTO kept VALUES ('old', 1);"
                           "CREATE TABLE other(name VARCHAR2(6)); CREATE TABLE texts(name TEXT, sum INTEGER);"
                           "CREATE TABLE short(name VARCHAR2(4), sum NUMBER(6,2));");
    const std::string before = rows("db.db", "SELECT name, sql FROM sqlite_master") + rows("db.db", "SELECT * FROM kept");
    for (const Case& c : cases) {
        write_file("in.dbf", c.file);
        Outcome r = run("--base db.db " + c.args + " " + (c.args.find("--table") == std::string::npos ? "--table kept " : "") + "in.dbf");
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out << r.err;
        EXPECT_EQ(rows("db.db", "SELECT name, sql FROM sqlite_master") + rows("db.db", "SELECT * FROM kept"), before)
            << c.args;
    }
    // A refused run makes no database file either.
    write_file("in.dbf", good.substr(0, good.size() - 6));
    EXPECT_EQ(run("--base none.db in.dbf").status, 9);
    EXPECT_NE(access("none.db", F_OK), 0);
    EXPECT_NE(access("gone.db", F_OK), 0);
    EXPECT_EQ(run("--bogus in.dbf").status, 64);
    EXPECT_EQ(run("--append --replace in.dbf").status, 64);
}

TEST_F(TrevikImport, SalvageReadsTheWholeRecordsTheSizeHolds) {
    std::string good = dbf_bytes(kSmall, kSmallRecords);
    write_file("cut.dbf", good.substr(0, good.size() - 6));  // the last record cut in half
    Outcome r = run("--base new.db --salvage cut.dbf");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(rows("new.db", "SELECT NAME, SUM FROM cut"), "first|1.5\nsecnd|-2\n");
    EXPECT_NE(r.out.find(utf8(u8"размер файла не соответствует заголовку: прочитано целых записей 2, по заголовку 3")),
              std::string::npos) << r.out;
    // A writer killed before it wrote its header's count: the records after the count, up
    // to the end mark and the zeros it had reserved.
    std::string unclosed = dbf_bytes(kSmall, kSmallRecords, 0x03, 0, 1) + std::string(40, '\0');
    write_file("open.dbf", unclosed);
    r = run("--base new.db --salvage open.dbf");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(rows("new.db", "SELECT count(*) FROM open"), "3\n");
}

TEST_F(TrevikImport, AppendMatchesColumnsByNameAndReplaceEmptiesTheTableFirst) {
    write_file("in.dbf", dbf_bytes(kSmall, kSmallRecords));
    make_database("db.db", utf8(u8"CREATE TABLE kept(id INTEGER PRIMARY KEY, Sum NUMBER(8,2), name TEXT);"
                                u8"INSERT INTO kept(sum, name) VALUES (7, 'old');"));
    Outcome r = run("--base db.db --append --table KEPT in.dbf");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(rows("db.db", "SELECT id, name, sum FROM kept"), "1|old|7\n2|first|1.5\n3|secnd|-2\n4|third|10.25\n");
    r = run("--base db.db --replace --table kept in.dbf");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(rows("db.db", "SELECT name, sum FROM kept"), "first|1.5\nsecnd|-2\nthird|10.25\n");
    // A row the table refuses (a constraint) takes every row of the run back with it.
    make_database("db.db", "CREATE TABLE uniq(name TEXT UNIQUE, sum NUMBER(6,2)); INSERT INTO uniq VALUES ('third', 0);");
    r = run("--base db.db --append --table uniq in.dbf");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("UNIQUE"), std::string::npos) << r.err;
    EXPECT_EQ(rows("db.db", "SELECT name, sum FROM uniq"), "third|0\n");
    // ... and a replace whose rows collide among themselves leaves the old rows.
    write_file("dup.dbf", dbf_bytes(kSmall, {" dup     1.00", " dup     2.00"}));
    r = run("--base db.db --replace --table uniq dup.dbf");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(rows("db.db", "SELECT name, sum FROM uniq"), "third|0\n");
}

}  // namespace
