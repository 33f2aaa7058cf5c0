// trevik-export, run as a program: exit status for each way a run ends, the lines it
// prints (UTF-8), where the user/password comes from, and that the password never shows.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/make_database.h"
#include "support/test_support.h"

namespace {


const char* const kPassword = "Pa55-w0rd";

class TrevikExport : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        make_database("demo.db", utf8(u8"CREATE TABLE client(kod NUMBER(2), fio VARCHAR2(20));"
                                      u8"INSERT INTO client VALUES (1, 'Пётр'), (123, 'Олеся');"));
        unsetenv("TREVIK_UID");
        setenv("TREVIK_CONFIG", "none.ini", 1);
    }
    void TearDown() override {
        unsetenv("TREVIK_CONFIG");
        unsetenv("TREVIK_UID");
        InTempDir::TearDown();
    }
    Outcome run(const std::string& args) {
        Outcome r = run_program(binary_dir() + "/tools/trevik-export/trevik-export " + args);
        EXPECT_EQ(r.out.find(kPassword), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find(kPassword), std::string::npos) << r.err;
        return r;
    }
};

TEST_F(TrevikExport, ExitStatusAndMessageLineForEachEnd) {
    std::string uid = std::string(" --uid demo/") + kPassword;
    struct Case {
        std::string args;
        int status;
        std::string out;  // start of standard output
    } cases[] = {
        {"--base demo.db" + uid + " client", 0,
         utf8(u8"TREVIK: Таблица выгружена в DBF\nTREVIK: ")},  // then the count of numbers that did not fit
        {"--base demo.db" + uid + " ''", 1, utf8(u8"TREVIK: Не задано имя таблицы !\n")},
        {"--base demo.db --uid demo client", 1, utf8(u8"TREVIK: Неверное имя пользователя и пароль\n")},
        {"--base demo.db" + uid + " nosuch", 1, utf8(u8"TREVIK: Нет таблицы с указанным именем!\n")},
        {"--base demo.db" + uid + " --where 'no_such_column = 1' client", 2, ""},
        {"--base missing/demo.db" + uid + " client", 2, ""},
        {"--bogus client", 64, ""},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.args;
    }
    Outcome db_error = run("--base demo.db" + uid + " --where 'no_such_column = 1' client");
    EXPECT_NE(db_error.err.find("no_such_column"), std::string::npos) << db_error.err;
}

TEST_F(TrevikExport, PrintsStatusLinesAndTheUnfitCount) {
    Outcome r = run("--base demo.db --uid demo// client");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, utf8(u8"Соединение с ORACLE\nОткрытие таблицы\n"));  // no bar: not a terminal
    // The report after the completion message, a line each: 123 does not fit N,2.
    EXPECT_EQ(r.out, utf8(u8"TREVIK: Таблица выгружена в DBF\n"
                          u8"TREVIK: KOD: чисел, записанных '*' (не число или не помещается в поле): 1\n"));
    EXPECT_EQ(read_file("client.dbf").size(), 32u * 3 + 2 + 2 * 23 + 1);
}

TEST_F(TrevikExport, AFatalReportEndsWithStatus3) {
    ASSERT_EQ(mkdir("client.dbf", 0755), 0);
    Outcome r = run("--base demo.db --uid demo// client");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("System: "), std::string::npos) << r.err;
}

TEST_F(TrevikExport, CredentialsComeFromTheEnvironmentOrThePresets) {
    write_file("trevik.ini", "[trevik]\nbase = demo.db\nuid = preset\n");
    setenv("TREVIK_CONFIG", "trevik.ini", 1);
    EXPECT_EQ(run("client").status, 1);                    // the preset holds no '/'
    setenv("TREVIK_UID", (std::string("demo/") + kPassword).c_str(), 1);
    EXPECT_EQ(run("client").status, 0);                    // the environment wins over the preset
    EXPECT_EQ(run("--uid nobody client").status, 1);       // and --uid over the environment
    Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("TREVIK_UID"), std::string::npos);
}

}  // namespace
