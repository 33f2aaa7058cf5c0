// The field description built from the column catalogue.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "dbf/dbf.h"
#include "support/test_support.h"
#include "toolkit/toolkit.h"

namespace {

struct Column {
    const char* name;
    const char* type;
    const char* width;
    const char* scale;
    const char* precision;
};

struct Described {
    std::string text;
    std::vector<ColumnPlan> plan;
};

Described describe(const std::vector<Column>& columns) {
    ColumnCatalog catalog{};
    for (const Column& c : columns) {
        M_ADD(&catalog.names, c.name);
        M_ADD(&catalog.types, c.type);
        M_ADD(&catalog.widths, c.width);
        M_ADD(&catalog.scales, c.scale);
        M_ADD(&catalog.precisions, c.precision);
    }
    char* work = nullptr;
    Described out;
    FieldDescription(&work, &catalog, static_cast<int>(columns.size()), &out.plan);
    out.text = work ? work : "";
    STRFREE(&work);
    M_FREE(&catalog.names);
    M_FREE(&catalog.types);
    M_FREE(&catalog.widths);
    M_FREE(&catalog.scales);
    M_FREE(&catalog.precisions);
    return out;
}

TEST(FieldDescription, OneEntryPerColumn) {
    struct Case {
        Column column;
        const char* piece;
        bool numeric;
        int width, decimals;
    } cases[] = {
        {{"KOD", "NUMBER", "22", "0", "5"}, "KOD,,N,5;", true, 5, 0},
        {{"SUMMA", "NUMBER", "22", "2", "12"}, "SUMMA,,N,12,2;", true, 12, 2},
        {{"NAIM", "VARCHAR2", "40", "", ""}, "NAIM,,C,40;", false, 0, 0},
        {{"K", "NUMBER", "22", "", ""}, "K,,N,;", true, 0, 0},
        {{"Z", "NUMBER", "22", "0.0", "7"}, "Z,,N,7;", true, 7, 0},          // a scale of zeros: no decimals
        // The sound choices:
        {{"DATA", "DATE", "7", "", ""}, "DATA,,C,19;", false, 0, 0},        // the whole date and time text
        {{"TS", "TIMESTAMP(6)", "11", "", ""}, "TS,,C,29;", false, 0, 0},
        {{"TZ", "TIMESTAMP(6) WITH TIME ZONE", "13", "", ""}, "TZ,,C,36;", false, 0, 0},
        {{"LONGDATE", "DATE", "25", "", ""}, "LONGDATE,,C,25;", false, 0, 0},
        {{"STAR", "NUMBER", "22", "2", ""}, "STAR,,N,10,2;", true, 0, 2},   // NUMBER(*,2): default length
        {{"NEG", "NUMBER", "22", "-2", "5"}, "NEG,,N,5;", true, 5, 0},      // negative scale: no decimals
        {{"NC", "NCHAR", "10", "", ""}, "NC,,C,10;", false, 0, 0},          // N... types other than NUMBER are text
        {{"NV", "NVARCHAR2", "20", "", ""}, "NV,,C,20;", false, 0, 0},
        {{"NCL", "NCLOB", "4000", "", ""}, "NCL,,C,4000;", false, 0, 0},
        {{"A,B;C", "VARCHAR2", "5", "", ""}, "A_B_C,,C,5;", false, 0, 0},   // would end the entry
    };
    for (const Case& c : cases) {
        Described d = describe({c.column});
        EXPECT_EQ(d.text, c.piece) << c.column.name;
        ASSERT_EQ(d.plan.size(), 1u);
        EXPECT_EQ(d.plan[0].numeric, c.numeric) << c.column.name;
        EXPECT_EQ(d.plan[0].width, c.width) << c.column.name;
        EXPECT_EQ(d.plan[0].decimals, c.decimals) << c.column.name;
    }
}

TEST(FieldDescription, CutNamesAreMadeUnique) {
    Described d = describe({{"ADDRESS_LINE_1", "VARCHAR2", "30", "", ""},
                            {"ADDRESS_LINE_2", "VARCHAR2", "30", "", ""},
                            {"ADDRESS_LINE_3", "VARCHAR2", "30", "", ""},
                            {"ADDRESS_L2", "VARCHAR2", "3", "", ""},
                            {"SHORT", "NUMBER", "22", "0", "3"}});
    EXPECT_EQ(d.text, "ADDRESS_LI,,C,30;ADDRESS_L2,,C,30;ADDRESS_L3,,C,30;ADDRESS_L4,,C,3;SHORT,,N,3;");
    EXPECT_EQ(std::count(d.text.begin(), d.text.end(), ';'), 5);
}

class FieldDescriptionFile : public InTempDir {};

// What the engine makes of a description: the fields the catalogue asked for.
TEST_F(FieldDescriptionFile, TheEngineMakesTheFieldsDescribed) {
    Described d = describe({{"KOD", "NUMBER", "22", "0", "5"}, {"SUMMA", "NUMBER", "22", "2", "12"},
                            {"K", "NUMBER", "22", "", ""}, {"STAR", "NUMBER", "22", "3", ""},
                            {"NAIM_OF_THE_CLIENT", "VARCHAR2", "40", "", ""},
                            {"NAIM_OF_THE_CITY", "CHAR", "300", "", ""}});
    Dbf_creat("t", d.text.c_str());
    ASSERT_NE(Dbfuse("t", nullptr, nullptr, 0), nullptr) << log_.summary();
    struct Expected {
        const char* name;
        char type;
        int len, dec;
    } fields[] = {{"KOD", 'N', 5, 0}, {"SUMMA", 'N', 12, 2}, {"K", 'N', 10, 0}, {"STAR", 'N', 10, 3},
                  {"NAIM_OF_TH", 'C', 40, 0}, {"NAIM_OF_T2", 'C', 300, 0}};
    ASSERT_EQ(Cur_db->nfields, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(Cur_db->fields[i].name, fields[i].name);
        EXPECT_EQ(Cur_db->fields[i].type, fields[i].type);
        EXPECT_EQ(Cur_db->fields[i].len, fields[i].len) << fields[i].name;
        EXPECT_EQ(Cur_db->fields[i].dec, fields[i].dec) << fields[i].name;
    }
    Dbf_close(nullptr);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST(SqlStringLiteral, DoublesEveryQuote) {
    EXPECT_EQ(sql_string_literal("CLIENT"), "'CLIENT'");
    EXPECT_EQ(sql_string_literal("IT'S"), "'IT''S'");
    EXPECT_EQ(sql_string_literal("''"), "''''''");
    char* n = normalised_table_name(" client \r\n");
    EXPECT_STREQ(n, " CLIENT");  // leading blanks stay
    STRFREE(&n);
}

}  // namespace
