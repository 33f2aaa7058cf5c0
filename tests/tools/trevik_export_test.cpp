// trevik-export, run as a program: exit status for each way a run ends, the lines it
// prints (UTF-8), where the user/password comes from, and that the password never shows.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "db/make_database.h"
#include "dbf/dbf.h"
#include "export_program.h"
#include "support/test_support.h"

namespace {

TEST_F(TrevikExport, ExitStatusAndMessageLineForEachEnd) {
    std::string uid = std::string(" --uid demo/") + kPassword;
    ASSERT_TRUE(std::filesystem::create_directory("folder"));
    struct Case {
        std::string args;
        int status;
        std::string out;  // start of standard output
        std::string err;  // a part of standard error: the option or setting to change
    } cases[] = {
        {"--base demo.db" + uid + " client", 0,
         utf8(u8"TREVIK: Таблица выгружена в DBF\nTREVIK: "), ""},  // then the count of numbers that did not fit
        {"--base demo.db" + uid + " ''", 1, utf8(u8"TREVIK: Не задано имя таблицы !\n"), "TABLE"},
        {"--base demo.db" + uid, 1, utf8(u8"TREVIK: Не задано имя таблицы !\n"), "TABLE"},
        {"--base demo.db" + uid + " --where 'no_such_column = 1' client", 2, "", "no_such_column"},
        {"--base folder/demo.db" + uid + " client", 4, utf8(u8"TREVIK: Нет файла базы данных: folder/demo.db\n"),
         "--base folder/demo.db"},
        {"--base folder" + uid + " client", 4, utf8(u8"TREVIK: Не файл базы данных (папка): folder\n"), "--base folder"},
        // A typo, with no user/password anywhere: the database is named, not the password.
        {"--base demo client", 4,
         utf8(u8"TREVIK: База данных demo не найдена: нет ни файла, ни источника данных ODBC с таким именем\n"),
         "--base demo: give the path of an SQLite database file or the name of an ODBC data source"},
        {"client", 4, utf8(u8"TREVIK: Не задано имя базы данных !\n"), "give the database with --base, or as base in none.ini"},
        {"--base demo.db --uid demo client", 5, utf8(u8"TREVIK: Неверное имя пользователя и пароль\n"),
         "--uid must be USER/PASSWORD"},
        {"--base demo.db" + uid + " nosuch", 6, utf8(u8"TREVIK: Нет таблицы с указанным именем: nosuch\n"), ""},
        {"--bogus client", 64, "", "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.args;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    }
}

// The exit statuses a script may rely on are the ones --help and README list, each once.
TEST_F(TrevikExport, TheHelpAndTheReadmeListTheSameExitStatuses) {
    auto statuses = [](const std::string& text, const std::string& from, const std::string& row) {
        std::set<int> found;
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        size_t end = text.find("\n\n#", at);  // the README's section ends at the next heading
        if (row == "  ") end = text.find("\n\n", at);
        for (size_t line = text.find('\n', at); line != std::string::npos && line < end; line = text.find('\n', line + 1)) {
            if (text.compare(line + 1, row.size(), row) != 0) continue;
            int status = std::atoi(text.c_str() + line + 1 + row.size());
            if (status || text[line + 1 + row.size()] == '0') {
                EXPECT_TRUE(found.insert(status).second) << status;
            }
        }
        return found;
    };
    std::set<int> help = statuses(run("--help").out, "Exit status:", "  ");
    std::set<int> readme = statuses(read_file(source_dir() + "/README.md"), "### Exit status", "| ");
    EXPECT_EQ(help, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 64}));
    EXPECT_EQ(readme, help);
}

// Too many columns has a status of its own, and its message says how many there are.
TEST_F(TrevikExport, ATableTooWideForAFileEndsWithStatus7) {
    std::string columns;
    for (int i = 1; i <= 1023; ++i) columns += (i > 1 ? ", c" : "c") + std::to_string(i) + " NUMBER(1)";
    make_database("wide.db", "CREATE TABLE wide(" + columns + ");");
    Outcome r = run("--base wide.db wide");
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_NE(r.out.find(utf8(u8"В таблице 1023 столбцов")), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists("wide.dbf"));  // refused before any file
}

// A condition that selects no row still writes the table, empty, and says so.
TEST_F(TrevikExport, AConditionMatchingNoRowWritesAnEmptyTable) {
    Outcome r = run("--base demo.db --where 'kod > 100000' client");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, utf8(u8"TREVIK: Таблица выгружена в DBF\n"));
    EXPECT_NE(r.err.find("trevik-export: 0 rows written to client.dbf, 99 bytes"), std::string::npos) << r.err;
    std::string file = read_file("client.dbf");
    ASSERT_EQ(file.size(), 32u * 3 + 2 + 1);  // header, two fields, end mark: no record
    EXPECT_EQ(file[4], 0);                    // and the header counts none
}

TEST_F(TrevikExport, APasswordOfAnyLengthIsStarredInADatabaseMessage) {
    // The database echoes the unknown column, which is the password here.
    for (std::string password : {"q", "qz", "qzx9"}) {
        Outcome r = run("--base demo.db --uid demo/" + password + " --where '" + password + " = 1' client");
        EXPECT_EQ(r.status, 2) << password;
        EXPECT_EQ(r.err.find(password), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("***"), std::string::npos) << r.err;
    }
}

TEST_F(TrevikExport, PrintsStatusLinesAndTheUnfitCount) {
    Outcome r = run("--base demo.db --uid demo// client");
    ASSERT_EQ(r.status, 0) << r.err;
    // No bar: not a terminal. Then the line that ends a run (its form: the output tests).
    EXPECT_EQ(r.err.substr(0, r.err.find("trevik-export: 2 rows written to client.dbf")),
              utf8(u8"Соединение с ORACLE\nОткрытие таблицы\n"));
    // The report after the completion message, a line each: 1234 is more than NUMBER(2)
    // holds, and so more than its field of 3 (sign and two digits) does.
    EXPECT_EQ(r.out, utf8(u8"TREVIK: Таблица выгружена в DBF\n"
                          u8"TREVIK: KOD: чисел, записанных '*' (не помещаются в поле): 1\n"));
    EXPECT_EQ(read_file("client.dbf").size(), 32u * 3 + 2 + 2 * 24 + 1);
}

TEST_F(TrevikExport, AFatalReportEndsWithStatus3) {
    ASSERT_TRUE(std::filesystem::create_directory("client.dbf"));
    Outcome r = run("--base demo.db --uid demo// client");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find(utf8(u8"System: Ошибка замены файла client.dbf (Is a directory)")), std::string::npos) << r.err;
}

TEST_F(TrevikExport, CredentialsComeFromTheEnvironmentOrThePresets) {
    write_file("trevik.ini", "[trevik]\nbase = demo.db\nuid = preset\n");
    set_environment("TREVIK_CONFIG", "trevik.ini");
    Outcome preset = run("client");
    EXPECT_EQ(preset.status, 5);                            // the preset holds no '/'
    EXPECT_NE(preset.err.find("uid in trevik.ini must be USER/PASSWORD"), std::string::npos) << preset.err;
    set_environment("TREVIK_UID", std::string("demo/") + kPassword);
    EXPECT_EQ(run("client").status, 0);                    // the environment wins over the preset
    EXPECT_EQ(run("--uid nobody client").status, 5);       // and --uid over the environment
    Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("TREVIK_UID"), std::string::npos);
}

// --widths picks the numeric fields' widths, over the widths key of trevik.ini; under the
// precision widths the report says which widths keep what was starred.
TEST_F(TrevikExport, WidthsComeFromTheOptionOrTheSettings) {
    make_database("demo.db", "CREATE TABLE rates(vat NUMBER(3,2)); INSERT INTO rates VALUES (0.2), (-9.99);");
    const std::string starred = utf8(u8"TREVIK: VAT: чисел, записанных '*' (не помещаются в поле длиной в точность "
                                     u8"столбца; их сохраняет --widths=type, в trevik.ini widths = type): 2\n");
    auto vat = [] {
        EXPECT_NE(Dbfuse_read("rates", nullptr, nullptr, 0), nullptr);
        std::string values = std::to_string(Cur_db->fields[0].len) + ":";
        for (int32_t r = 1; r <= Reccount(); ++r) {
            Dbfgoto(r);
            values += std::string("|") + Getfld("VAT", 0);
        }
        Dbf_close(nullptr);
        return values;
    };
    struct Case {
        const char* ini;  // the widths line of trevik.ini
        const char* option;
        const char* values;
        bool starred;
    } cases[] = {
        {"", "", "5:| 0.20|-9.99", false},
        {"", "--widths=precision", "3:|***|***", true},
        {"widths = precision\n", "", "3:|***|***", true},
        {"widths = precision\n", "--widths type", "5:| 0.20|-9.99", false},
        {"widths = type\n", "", "5:| 0.20|-9.99", false},
    };
    for (const Case& c : cases) {
        write_file("trevik.ini", std::string("[trevik]\n") + c.ini);
        set_environment("TREVIK_CONFIG", "trevik.ini");
        Outcome r = run(std::string("--base demo.db --uid demo// ") + c.option + " rates");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(vat(), c.values) << c.ini << c.option;
        EXPECT_EQ(r.out, utf8(u8"TREVIK: Таблица выгружена в DBF\n") + (c.starred ? starred : "")) << c.ini << c.option;
    }
    Outcome bad = run("--base demo.db --uid demo// --widths=wide rates");
    EXPECT_EQ(bad.status, 64);
    EXPECT_NE(bad.err.find("--widths wide"), std::string::npos) << bad.err;
}

// A value longer than any field can be is cut to the widest field (what the record leaves
// it) and counted; the run goes on. Only fields that even so make a record longer than a file holds refuse the table,
// before any file is made.
TEST_F(TrevikExport, ALongValueIsCutAndOnlyAnUnholdableRecordIsRefused) {
    make_database("demo.db", "CREATE TABLE notes(id NUMBER(3), body CLOB, big NUMBER(300));"
                             "INSERT INTO notes VALUES (1, printf('%.40000c', 'x'), 5), (2, 'short', NULL);"
                             "CREATE TABLE two(a VARCHAR2(20000), b VARCHAR2(20000)); INSERT INTO two VALUES ('a', 'b');");
    Outcome r = run("--base demo.db --uid demo// notes");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, utf8(u8"TREVIK: Таблица выгружена в DBF\n"
                          u8"TREVIK: BODY: текстов, обрезанных по длине поля (32504): 1\n"));
    ASSERT_NE(Dbfuse_read("notes", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(Cur_db->fields[1].len, 32764 - 1 - 4 - 255);  // what the record leaves it
    EXPECT_EQ(Cur_db->fields[2].len, 255);
    EXPECT_EQ(std::string(Getfld("BODY", 0)), std::string(32504, 'x'));
    EXPECT_EQ(std::string(Getfld("BIG", 0)), std::string(254, ' ') + "5");
    Dbf_close(nullptr);

    write_file("two.dbf", "the old file");
    Outcome refused = run("--base demo.db --uid demo// two");
    EXPECT_EQ(refused.status, 7) << refused.err;  // the table does not fit a file
    EXPECT_EQ(refused.out, utf8(u8"TREVIK: Запись таблицы заняла бы 40001 байт, а в файле DBF запись не длиннее 32764 байт\n"));
    EXPECT_EQ(read_file("two.dbf"), "the old file");
}

}  // namespace
