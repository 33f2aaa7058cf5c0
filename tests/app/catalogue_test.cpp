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
    long record;  // bytes of a record
    std::vector<ColumnPlan> plan;
};

Described describe(const std::vector<Column>& columns, NumberWidths widths = NumberWidths::type) {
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
    out.record = FieldDescription(&work, &catalog, static_cast<int>(columns.size()), &out.plan, widths);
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
        const char* by_precision;  // the piece under NumberWidths::precision, when it differs
    } cases[] = {
        // A number is as wide as its type needs: sign, integer digits (at least the 0),
        // point and decimals; by precision, as long as the precision.
        {{"KOD", "NUMBER", "22", "0", "5"}, "KOD,,N,6;", true, 6, 0, "KOD,,N,5;"},
        {{"SUMMA", "NUMBER", "22", "2", "12"}, "SUMMA,,N,14,2;", true, 14, 2, "SUMMA,,N,12,2;"},
        {{"VAT", "NUMBER", "22", "2", "3"}, "VAT,,N,5,2;", true, 5, 2, "VAT,,N,3,2;"},  // -9.99
        {{"DISC", "NUMBER", "22", "4", "5"}, "DISC,,N,7,4;", true, 7, 4, "DISC,,N,5,4;"},
        {{"FRAC", "NUMBER", "22", "2", "2"}, "FRAC,,N,5,2;", true, 5, 2, "FRAC,,N,2,2;"},  // -0.99
        {{"TINY", "NUMBER", "22", "5", "2"}, "TINY,,N,8,5;", true, 8, 5, "TINY,,N,2,5;"},  // -0.00099
        {{"BIG", "NUMBER", "22", "0", "38"}, "BIG,,N,39;", true, 39, 0, "BIG,,N,38;"},
        {{"NEG", "NUMBER", "22", "-2", "5"}, "NEG,,N,8;", true, 8, 0, "NEG,,N,5;"},  // -9999900: no decimals
        {{"Z", "NUMBER", "22", "0.0", "7"}, "Z,,N,8;", true, 8, 0, "Z,,N,7;"},  // a scale of zeros: no decimals
        {{"WIDE", "NUMBER", "22", "0", "300"}, "WIDE,,N,255;", true, 255, 0, "WIDE,,N,255;"},  // the widest
        {{"K", "NUMBER", "22", "", ""}, "K,,N,;", true, 0, 0, nullptr},
        {{"STAR", "NUMBER", "22", "2", ""}, "STAR,,N,10,2;", true, 0, 2, nullptr},  // NUMBER(*,2): default length
        {{"NAIM", "VARCHAR2", "40", "", ""}, "NAIM,,C,40;", false, 0, 0, nullptr},
        // The sound choices:
        {{"DATA", "DATE", "7", "", ""}, "DATA,,C,22;", false, 0, 0, nullptr},  // the whole date and time text, and " BC"
        {{"TS", "TIMESTAMP(6)", "11", "", ""}, "TS,,C,32;", false, 0, 0, nullptr},
        {{"TZ", "TIMESTAMP(6) WITH TIME ZONE", "13", "", ""}, "TZ,,C,41;", false, 0, 0, nullptr},  // "+HH:MM:SS BC"
        {{"LONGDATE", "DATE", "25", "", ""}, "LONGDATE,,C,25;", false, 0, 0, nullptr},
        {{"NC", "NCHAR", "10", "", ""}, "NC,,C,10;", false, 0, 0, nullptr},  // N... types other than NUMBER are text
        {{"NV", "NVARCHAR2", "20", "", ""}, "NV,,C,20;", false, 0, 0, nullptr},
        {{"NCL", "NCLOB", "4000", "", ""}, "NCL,,C,4000;", false, 0, 0, nullptr},
        {{"CL", "CLOB", "100000", "", ""}, "CL,,C,32763;", false, 0, 0, nullptr},  // the widest a record holds
        {{"A,B;C", "VARCHAR2", "5", "", ""}, "A_B_C,,C,5;", false, 0, 0, nullptr},  // would end the entry
    };
    for (const Case& c : cases) {
        Described d = describe({c.column});
        EXPECT_EQ(d.text, c.piece) << c.column.name;
        ASSERT_EQ(d.plan.size(), 1u);
        EXPECT_EQ(d.plan[0].numeric, c.numeric) << c.column.name;
        EXPECT_EQ(d.plan[0].width, c.width) << c.column.name;
        EXPECT_EQ(d.plan[0].decimals, c.decimals) << c.column.name;
        EXPECT_EQ(describe({c.column}, NumberWidths::precision).text, c.by_precision ? c.by_precision : c.piece)
            << c.column.name;
    }
}

// A record is the deletion flag and every field; the run refuses one longer than a file holds.
TEST(FieldDescription, CountsTheRecordItDescribes) {
    EXPECT_EQ(describe({{"A", "VARCHAR2", "40", "", ""}, {"N", "NUMBER", "22", "2", "12"}, {"K", "NUMBER", "22", "", ""},
                        {"D", "DATE", "7", "", ""}}).record,
              1 + 40 + 14 + 10 + 22);
    // Texts wider than a field can be share what the other fields leave; declared widths
    // that do not fit are the caller's to refuse.
    Described shared = describe({{"A", "CLOB", "90000", "", ""}, {"B", "VARCHAR2", "2", "", ""}, {"C", "CLOB", "40000", "", ""}});
    EXPECT_EQ(shared.text, "A,,C,16380;B,,C,2;C,,C,16380;");
    EXPECT_EQ(shared.record, kMostRecordBytes - 1);
    EXPECT_EQ(describe({{"A", "VARCHAR2", "20000", "", ""}, {"B", "VARCHAR2", "20000", "", ""}}).record, 40001);
}

// Names that cut alike keep their distinct ends, so that each still says which column it
// holds; every name stays unique, ignoring case.
TEST(FieldDescription, CutNamesKeepWhatTellsThemApart) {
    struct Case {
        std::vector<const char*> columns;
        const char* fields;
    } cases[] = {
        {{"ADDRESS_LINE_2", "ADDRESS_LINE_1"}, "ADDRESS_L2;ADDRESS_L1;"},
        {{"ADDRESS_LINE_1", "ADDRESS_LINE_2", "ADDRESS_LINE_3", "ADDRESS_L2", "SHORT"},
         "ADDRESS__1;ADDRESS__2;ADDRESS__3;ADDRESS_L2;SHORT;"},  // a field that fits keeps its name
        {{"PHONE_NUMBER_HOME", "PHONE_NUMBER_WORK", "PHONE_NUMBER_MOBILE"}, "PHONE_NUME;PHONE_NURK;PHONE_NULE;"},
        {{"ADDRESS_LINE_1", "address_line_1x"}, "ADDRESS_L1;address_lx;"},
        {{"CUSTOMER_NAME", "ORDER_DATE_LOCAL"}, "CUSTOMER_N;ORDER_DATE;"},  // no clash: the plain cut
        {{"X_LONG_NAME_A", "X_LONG_NAME_A_A"}, "X_LONG_E_A;X_LONG_A_A;"},
        {{"SAME_BEGINNING_END", "SAME_BEGINNING_END"}, "SAME_BEGIN;SAME_BEGI2;"},  // nothing tells them apart
    };
    for (const Case& c : cases) {
        std::vector<Column> columns;
        for (const char* name : c.columns) columns.push_back({name, "VARCHAR2", "3", "", ""});
        Described d = describe(columns);
        std::string fields;
        for (const ColumnPlan& p : d.plan) fields += p.field + ";";
        EXPECT_EQ(fields, c.fields) << c.columns[0];
        EXPECT_EQ(std::count(d.text.begin(), d.text.end(), ';'), static_cast<long>(c.columns.size()));
    }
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
    } fields[] = {{"KOD", 'N', 6, 0}, {"SUMMA", 'N', 14, 2}, {"K", 'N', 10, 0}, {"STAR", 'N', 10, 3},
                  {"NAIM_OF_TT", 'C', 40, 0}, {"NAIM_OF_TY", 'C', 300, 0}};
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
