// The report of an export run: every change the copy made to a value or a name, counted
// per field and told in field order after the completion message.

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "app/export_run.h"
#include "app/report_legend.h"
#include "app/recording_view.h"
#include "db/make_database.h"
#include "support/test_support.h"
#include "toolkit/codepage.h"

namespace {

using Lines = std::vector<std::string>;

class ExportReport : public InTempDir {
protected:
    RunReport run(const char* table) {
        RecordingView view;
        view.texts = {{Control::table, table}, {Control::base, "source.db"}, {Control::Uid, "demo//"}};
        RunReport report = Button1Click(view, session_);
        EXPECT_EQ(view.messages, Lines{"Таблица выгружена в DBF"}) << "the report is the front end's to show";
        return report;
    }
    ExportSession session_;
};

TEST_F(ExportReport, TellsEveryChangeFieldByFieldOnce) {
    // Row 1: stand-ins, a cut fraction, a dropped one, a text too long (whose stand-ins all
    // lie in the part cut off, so none is counted). Row 2: a number too long for its type
    // (told as that alone, not as a cut fraction too), a zero, a text with a NUL. Row 3
    // (nulls) and column PLAIN change nothing. Row 4: a point and a blob, which are no
    // numbers, and a text longer than its field by blanks only, which loses nothing.
    make_database("source.db",
                  utf8(u8"CREATE TABLE t(address_line_1 VARCHAR2(5), \"a,b\" NUMBER(4,1), k NUMBER(3), note VARCHAR2(4),"
                       u8" plain VARCHAR2(10));"
                       u8"INSERT INTO t VALUES ('«x» —', 12.34, 5.5, 'long«»', 'Ёлка'),"
                       u8" ('a', 99999.99, 0, CAST(x'610062' AS TEXT), 'ok'), (NULL, NULL, NULL, NULL, NULL),"
                       u8" (NULL, '.', x'01', 'ab      ', NULL);"));
    RunReport report = run("t");
    EXPECT_EQ(report.end, RunEnd::completed);
    EXPECT_EQ(report.unfit_values, 3);
    EXPECT_EQ(ReportLines(report),
              (Lines{"ADDRESS_LINE_1 -> ADDRESS_LI (имя обрезано до 10 символов)",
                     "ADDRESS_LI: символов, которых нет в CP866, записано похожими: 3",
                     "A,B -> A_B (имя изменено)",
                     "A_B: чисел, записанных '*' (не помещаются в поле): 1",
                     "A_B: значений, записанных '*' (не число): 1",
                     "A_B: дробных частей, обрезанных по десятичным знакам поля (1): 1",
                     "K: значений, записанных '*' (не число): 1",
                     "K: дробных частей, отброшенных (поле без десятичных знаков): 1",
                     "K: нулей, записанных пробелами (как пустое значение): 1",
                     "NOTE: текстов, обрезанных по длине поля (4): 1",
                     "NOTE: значений, обрезанных на нулевом символе: 1"}));
}

// Under the precision widths a number of the type may not fit, and the line says what keeps it.
TEST_F(ExportReport, SaysWhichWidthsKeepTheNumbersThePrecisionStars) {
    make_database("source.db", "CREATE TABLE t(vat NUMBER(3,2)); INSERT INTO t VALUES (0.2), (0.18), (0);");
    session_.output.precision_widths = true;
    EXPECT_EQ(ReportLines(run("t")),
              (Lines{"VAT: чисел, записанных '*' (не помещаются в поле длиной в точность столбца; "
                     "их сохраняет --widths=type, в trevik.ini widths = type): 2",
                     "VAT: нулей, записанных пробелами (как пустое значение): 1"}));
}

TEST_F(ExportReport, SaysNothingWhenNothingChanged) {
    make_database("source.db", utf8(u8"CREATE TABLE t(kod NUMBER(5), naim VARCHAR2(10), s NUMBER(6,2));"
                                    u8"INSERT INTO t VALUES (1, 'Ёлка', 12.5), (NULL, NULL, -3.25);"));
    EXPECT_TRUE(ReportLines(run("t")).empty());
}

}  // namespace

namespace {

// README shows the report's lines and the refusal of a wide table: every phrase the
// program can show there, read from the program itself, is the one README gives.
TEST(ReportTexts, AreTheOnesReadmeShows) {
    std::string readme = read_file(source_dir() + "/README.md");
    FieldReport all;
    all.column = "A_LONG_COLUMN";
    all.field = "A_LONG_COL";
    all.name_cut = true;
    all.length = 20;
    all.decimals = 2;
    all.unfit = all.not_numbers = all.fractions_cut = all.zeros_as_blanks = all.texts_cut = all.cut_at_nul = 1;
    all.stand_ins = all.lost = 1;
    FieldReport renamed = all, no_decimals = all;
    renamed.name_cut = false;
    no_decimals.decimals = 0;
    no_decimals.precision_widths = true;
    std::set<std::string> phrases;
    for (const std::string& line : ReportLines(std::vector<FieldReport>{all, renamed, no_decimals})) {
        size_t arrow = line.find(" -> ");
        std::string phrase;
        if (arrow != std::string::npos) {
            phrase = line.substr(line.find(" (", arrow));  // " (имя ...)"
        } else {
            phrase = line.substr(line.find(": ") + 2);
            phrase = phrase.substr(0, phrase.rfind(": "));
            if (phrase.back() == ')' && phrase.rfind(" (") != std::string::npos &&
                std::isdigit(static_cast<unsigned char>(phrase[phrase.rfind(" (") + 2])))
                phrase = phrase.substr(0, phrase.rfind(" ("));  // the field's own number varies
        }
        phrases.insert(phrase);
    }
    std::string wide = TooManyColumnsMessage(2000);
    phrases.insert(wide.substr(wide.find(" столбцов")));
    std::string long_record = RecordTooLongMessage(40000);
    phrases.insert(long_record.substr(long_record.find(" байт, а ")));
    EXPECT_EQ(phrases.size(), 14u) << "two kinds of name line, ten of value lines, two refusals";
    for (const std::string& phrase : phrases)
        EXPECT_NE(readme.find(utf8_from_cp1251(phrase)), std::string::npos) << utf8_from_cp1251(phrase);
    // The help texts and man pages explain the report from its legend: every kind of line
    // the report makes is there, and nothing else.
    std::string legend = ReportLegendText();
    phrases.erase(wide.substr(wide.find(" столбцов")));  // the refusals are no report lines
    phrases.erase(long_record.substr(long_record.find(" байт, а ")));
    for (const std::string& phrase : phrases)
        EXPECT_NE(legend.find(phrase), std::string::npos) << utf8_from_cp1251(phrase);
    EXPECT_EQ(ReportLegend().size(), phrases.size());
}

}  // namespace
