// What the export asks the database catalogue: whether the table exists and its column
// list; and the .dbf field description the export builds from that list.
//
// TableExists asks the catalogue view TAB for the table's name. ReadColumns asks the view
// COL for the columns of one table, in column order, and keeps the texts exactly as the
// database layer delivers them. A database without those views (MariaDB, SQLite through
// its ODBC driver) is asked through the driver's own catalogue, which the layer gives in
// the views' columns and types, with the name matched by the views' rule. FieldDescription turns them into the text Dbf_creat reads
// (NAME,,C,40;SUM,,N,12,2;...) and into the plan the row loop follows for each column.
// Both keep the field list and the plan in step: entry i of the description is field i of
// the table and entry i of the plan.
#pragma once

#include <string>
#include <vector>

#include "app/database.h"

struct ColumnCatalog {
    char** names;       // CNAME
    char** types;       // COLTYPE
    char** widths;      // WIDTH
    char** scales;      // SCALE
    char** precisions;  // PRECISION
};

// The typed table name with trailing blanks, carriage returns and line feeds removed and
// its letters upper-cased in Windows-1251 (cp1251_upper); leading blanks stay. A new
// dynamic string.
char* normalised_table_name(const char* table);
// The name as an SQL string literal: single quotes around it, every quote inside doubled.
std::string sql_string_literal(const char* text);
// The name as a quoted SQL identifier: double quotes around it, every one inside doubled.
// The safe way to put a table name into a query, whatever characters it holds.
std::string sql_identifier(const char* name);
// The same in the quotes of the query's database (a backtick for MariaDB's driver).
std::string sql_identifier(const char* name, const db::TADOQuery& query);

// 1 when the catalogue lists a table of the typed name (trailing blanks removed, upper
// case); the name is compared literally. The second form also gives the name as the
// catalogue holds it (untouched when there is none).
int TableExists(const char* table, db::TADOQuery& query);
int TableExists(const char* table, db::TADOQuery& query, std::string* catalogue_name);

// The columns of the table of the typed name, into a new catalogue (null after a reported
// allocation failure); their count. The second form takes the name TableExists gave, so
// that a database without the views is not asked for its list of tables again.
int ReadColumns(const char* table, ColumnCatalog** catalog, db::TADOQuery& query);
int ReadColumns(const char* table, ColumnCatalog** catalog, db::TADOQuery& query, const std::string* catalogue_name);
void FreeColumns(ColumnCatalog** catalog);

// How the row loop converts the values of one column.
struct ColumnPlan {
    bool numeric;  // laid out by NUMLAYOUT, else converted by WINTODOS
    int width;     // NUMLAYOUT's width: the field's length (0 for a number without precision)
    int decimals;  // NUMLAYOUT's decimals: the scale, never below 0
    std::string field;  // the field's name in the table file (CP866)
    bool name_cut;      // the column's name was longer than a field name holds
    bool length_capped = false;  // the column is wider than a field can be: its field is the widest
};

// The most fields a table file holds; a table of more columns is refused before any file
// is made.
constexpr int kMostFields = 1022;
// The widest fields and record a table file holds, as the engine and the DOS programs that
// read long character fields take them: a record of at most 32,764 bytes (the toolkit's
// 32,767-character text less three), of which the deletion flag takes one; a numeric field
// of at most 255 characters (its length is one byte of the descriptor). A wider column gets
// a field of the widest length (a text field less, when the other fields need the room),
// and its longer values are cut (or '*') and counted.
constexpr int kMostRecordBytes = 32764;
constexpr int kMostTextLength = kMostRecordBytes - 1;
constexpr int kMostNumberLength = 255;

// How wide a NUMBER(p,s) field is made.
enum class NumberWidths {
    // As wide as every value of the declared type needs: a sign, the p - s integer digits
    // (at least one, the leading 0), and the point and s decimals when s > 0. No value the
    // database can hold for the declaration is stored as '*'.
    type,
    // The length p, for DOS programs that depend on the exact widths: a value with p - s
    // integer digits (p - s - 1 when negative) or more does not fit and is stored as '*'.
    precision,
};

// Numeric columns are those whose type text begins with NUMBER.
bool is_numeric_type(const char* type);
// The width of the text the database layer delivers for a date or timestamp column; 0 for
// any other type.
int date_text_width(const char* type);

// The length of the numeric field made for a NUMBER(places, scale) column (places 0: none
// given) with numbers as wide as widths says: the one width rule of numeric fields, which
// the way back from a file inverts (numeric_precision_of_field).
int numeric_field_length(long places, long scale, NumberWidths widths);
// The precision of the NUMBER(p, scale) column whose field numeric_field_length makes this
// long, so that a column made from a field exports to the same field again (the largest
// such p); when no p maps to the length exactly, the largest p whose field is shorter (at
// least scale, and 1).
int numeric_precision_of_field(int length, int scale, NumberWidths widths);

// Rebuilds work as the field description of the count columns of catalog and fills plan,
// numeric fields as wide as widths says; no field is wider than kMostTextLength or
// kMostNumberLength, and text fields cut to that width share what the other fields leave
// of a record. Returns the bytes a record of the described fields takes (the deletion flag
// included), which may exceed kMostRecordBytes: the caller refuses that.
long FieldDescription(char** work, const ColumnCatalog* catalog, int count, std::vector<ColumnPlan>* plan,
                      NumberWidths widths = NumberWidths::type);
