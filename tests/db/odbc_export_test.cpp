// The export run through the ODBC backend, against the throwaway PostgreSQL server of
// tests/db/pg_fixture.sh: the file it writes, read back by a dBASE reader outside trevik
// (Debian's python3-dbfread), holds the server's rows; the server's failures reach the
// front end as db::Error with the server's message and never the password.

#include <cstdio>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/export_run.h"
#include "tests/app/recording_view.h"
#include "tests/db/dbf_rows.h"
#include "tests/db/pg_source.h"
#include "tests/support/test_support.h"

namespace {

// What a reader script of the tests (path from the repository root) prints for the file,
// or the reader's failure.
std::string read_with(const std::string& script, const std::string& file) {
    Outcome r = run_program("/usr/bin/python3 " + source_dir() + "/" + script + " " + file);
    return r.status == 0 ? r.out : "<python3 failed: " + r.out + r.err + ">";
}

// The file as a reader outside trevik sees it (dbf_rows.h), or the reader's failure.
std::string read_back(const std::string& file) { return dbf_rows(file); }

class OdbcExportTest : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        use_pg_fixture();
        form_.texts[Control::base] = kPgDsn;
        form_.texts[Control::Uid] = std::string(kPgUser) + "/" + kPgPassword;
    }

    // The message of the database error that ended the run, or "<no error>".
    std::string run_error() {
        try {
            Button1Click(form_, session_);
        } catch (const db::Error& e) {
            return e.what();
        }
        return "<no error>";
    }

    RecordingView form_;
    ExportSession session_;
};

const char* const kPersonsFields =
    "ID,N,11,0;NAME,C,30,0;CITY,C,20,0;SALARY,N,14,2;RATE,N,8,4;QTY,N,6,0;AMOUNT,N,10,0;"
    "BORN,C,22,0;SEEN,C,32,0;CODE,C,4,0\n";

TEST_F(OdbcExportTest, TheFileHoldsTheServersRows) {
    form_.texts[Control::table] = "persons";
    RunReport report = Button1Click(form_, session_);
    EXPECT_EQ(report.end, RunEnd::completed);
    EXPECT_EQ(report.rows, 4);
    EXPECT_EQ(form_.messages, std::vector<std::string>{"Таблица выгружена в DBF"});
    // Numbers laid out to their scale, nulls and zeros blank, a number without precision cut
    // at its point, dates whole (a date field is as wide as a timestamp's text with its
    // era), a character with no DOS form as '?'. Each NUMERIC(p,s) field holds every value
    // of its type: 12.3456 in NUMERIC(6,4) takes the sign's place of its field of 8.
    EXPECT_EQ(read_back("persons.dbf"),
              std::string(kPersonsFields) +
              "1|Петр Иванов|Москва|1234.50|0.0725|12|3|1980-02-29|2024-01-15 08:30:00|АБ1\n"
              "2|Иван Жук|Киев|-17.05|1.5000|||1999-12-31|2000-01-01 00:00:00|\n"
              "3|Smile ? 100||||-42|1000000|||x\n"
              "4|Анна-Мария О'Нил|Санкт-Петербург|99999.99|12.3456|99999|-7|2024-07-04|2024-07-04 23:59:59|Я\n");
    ASSERT_TRUE(log_.empty()) << log_.summary();
}

// The file as a reader that parses its numbers sees it (tests/app/dbf_dump.py: values by
// tabs, \N for a blank or starred number), or the reader's failure.
std::string parsed(const std::string& file) { return read_with("tests/app/dbf_dump.py", file); }

// The server writes double precision values with an exponent when they are very large or
// very small; they arrive written out, and what is still no plain number (Infinity, NaN) or
// does not fit is starred. The fields keep the catalogue's layout: D (no precision) is
// N,10 cut at its point; N, NUMERIC(30,10), is 32 long, as its type needs, so 1.5e19 with
// its ten decimals fits.
TEST_F(OdbcExportTest, FloatingPointValuesArriveAsPlainNumbers) {
    form_.texts[Control::table] = "measures";
    RunReport report = Button1Click(form_, session_);
    ASSERT_EQ(report.end, RunEnd::completed);
    EXPECT_EQ(read_back("measures.dbf"), std::string("ID,N,11,0;D,N,10,0;N,N,32,10\n"
                                                     "1|0|0.0000001000\n"
                                                     "2|**********|15000000000000000000.0000000000\n"
                                                     "3|**********|\n"
                                                     "4|**********|\n"
                                                     "5|**********|\n"
                                                     "6|**********|\n"
                                                     "7|-0|-0.0025000000\n"
                                                     "8||12.5000000000\n"));
    if (kHostPython) {
        EXPECT_EQ(parsed("measures.dbf"), "ID\tD\tN\n1\t0\t1e-07\n2\t\\N\t1.5e+19\n3\t\\N\t\\N\n4\t\\N\t\\N\n"
                                          "5\t\\N\t\\N\n6\t\\N\t\\N\n7\t0\t-0.0025\n8\t\\N\t12.5\n");
    }
    EXPECT_EQ(ReportLines(report),
              (std::vector<std::string>{"D: чисел, записанных '*' (не помещаются в поле): 2",
                                        "D: значений, записанных '*' (не число): 3",
                                        "D: дробных частей, отброшенных (поле без десятичных знаков): 2"}));
}

// A date or timestamp keeps its fraction, its era and, zoned, its offset, each in a field
// as wide as its type's text with the era (DATE: 22, TIMESTAMP(f): 32, 41 with a zone), a
// time of day its fraction; a year past 9999 stays whole. The server writes a zoned value
// in the session's zone, UTC here.
TEST_F(OdbcExportTest, DatesAndTimesKeepTheirFractionOffsetAndEra) {
    form_.texts[Control::table] = "moments";
    RunReport report = Button1Click(form_, session_);
    ASSERT_EQ(report.end, RunEnd::completed);
    EXPECT_EQ(read_back("moments.dbf"),
              std::string("ID,N,11,0;TS,C,32,0;TZ,C,41,0;D,C,22,0;T,C,21,0\n"
                          "1|2024-01-15 08:30:00.123456|2024-01-15 05:30:00.5+00|2024-01-15|10:11:12.345\n"
                          "2|0044-03-15 10:00:00.25 BC|0044-03-15 10:00:00.25+00 BC|0044-03-15 BC|23:59:59\n"
                          "3|2024-01-15 08:30:00|2024-07-04 23:59:59+00|0044-03-15|\n"
                          "4|294276-12-31 23:59:59.999999|||\n"));
    EXPECT_TRUE(ReportLines(report).empty()) << "nothing cut";
}

// A character the file cannot hold is its look-alike where there is one, else '?', and
// counted either way, from the driver's Unicode as from SQLite's.
TEST_F(OdbcExportTest, CharactersTheFileLacksAreLookAlikesOrCountedQuestionMarks) {
    form_.texts[Control::table] = "letters";
    RunReport report = Button1Click(form_, session_);
    ASSERT_EQ(report.end, RunEnd::completed);
    if (kHostPython) {
        EXPECT_EQ(parsed("letters.dbf"), utf8_from_cp1251("ID\tT\n1\tCreme brulee\n2\tАКНГУУХО\n3\t100 Р\n4\tSmile ?\n") +
                                             "5\t\xE2\x88\x9A \xE2\x96\x91\n");  // √ ░, CP866's own
    }
    EXPECT_EQ(ReportLines(report), (std::vector<std::string>{
                                       "T: символов, которых нет в CP866, записано похожими: 12",
                                       "T: символов, которых нет в CP866 и нечем заменить, записано '?': 1"}));
}

TEST_F(OdbcExportTest, ARussianConditionSelectsTheRowsItNames) {
    form_.texts[Control::table] = "PERSONS ";
    form_.texts[Control::where] = "city = 'Киев' or name like 'Анна%'";
    RunReport report = Button1Click(form_, session_);
    EXPECT_EQ(report.rows, 2);
    std::string rows = read_back("PERSONS.dbf");
    EXPECT_NE(rows.find("\n2|Иван Жук|"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\n4|Анна-Мария"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("\n1|"), std::string::npos) << rows;
}

TEST_F(OdbcExportTest, ServerFailuresReachTheFrontEndWithTheServersMessageAndNoPassword) {
    struct Case { std::string base, uid, where, expected; const char* why; };
    const Case cases[] = {
        {kPgDsn, "trevik/wr;ong}pass", "", "password authentication failed", "wrong password"},
        {kPgDsn, "Sekr3t/Sekr3t", "", "password authentication failed", "server echoes a name equal to it"},
        {kPgDsn, std::string(kPgUser) + "/" + kPgPassword, "salary >", "syntax error", "bad where text"},
    };
    for (const Case& c : cases) {
        RecordingView form;
        ExportSession session;
        form.texts = {{Control::table, "persons"}, {Control::base, c.base}, {Control::Uid, c.uid},
                     {Control::where, c.where}};
        std::string message = "<no error>";
        try {
            Button1Click(form, session);
        } catch (const db::Error& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.why << ": " << message;
        std::string password = c.uid.substr(c.uid.find('/') + 1);
        EXPECT_EQ(message.find(password), std::string::npos) << c.why << ": " << message;
        EXPECT_TRUE(form.messages.empty()) << c.why;
    }
}

TEST_F(OdbcExportTest, ATableNameWithAQuoteIsSearchedLiterally) {
    form_.texts[Control::table] = "x' or '1'='1";
    EXPECT_EQ(run_error(), "<no error>");
    EXPECT_EQ(form_.messages, std::vector<std::string>{NoSuchTableMessage("x' or '1'='1")})
        << "unquoted, the condition would list every table";
    EXPECT_EQ(TableExists("o'hara", session_.ADO1), 1) << "the catalogue lists O'HARA";
    EXPECT_EQ(TableExists("o'har", session_.ADO1), 0);
}

}  // namespace
