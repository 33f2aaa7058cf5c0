// The report of an export run: for each field, what the export had to do to put the
// database's values into the file, counted while the rows are copied and told after the
// completion message.
//
// Nothing the export changes goes untold, and each changed value is told once, by the one
// change it underwent: a number stored as '*' (too long, or no number), digits dropped
// after the field's decimals, a zero stored as blanks (as a null is), a text cut to its
// field or at a NUL character, a character CP866 lacks written as a stand-in or, having
// none, as '?', and a field name that is not the column's name. The counting is a few additions per value into counters made
// before the first row, so that it costs the copy loop no allocation.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/convert.h"
#include "toolkit/codepage.h"

struct FieldReport {
    std::string column;  // the column's name as the catalogue gives it (Windows-1251)
    std::string field;   // the field's name as the file holds it (CP866)
    bool numeric = false;
    bool name_cut = false;  // the field's name is the column's cut to what a field name holds
    int length = 0;      // the field's length
    int decimals = 0;    // the field's decimals
    bool precision_widths = false;  // numeric fields were made as long as their precision
    long unfit = 0;            // numbers longer than their field, stored as '*'
    long not_numbers = 0;      // values that are no number (blobs, other texts), stored as '*'
    long fractions_cut = 0;    // numbers whose digits after the field's decimals were dropped
    long zeros_as_blanks = 0;  // zeros stored as blanks
    long texts_cut = 0;        // texts longer than the field, cut to it
    long cut_at_nul = 0;       // values cut at a NUL character
    size_t stand_ins = 0;      // characters CP866 lacks, written as stand-ins
    size_t lost = 0;           // characters CP866 lacks with no stand-in there, written as '?'
};

struct ColumnCatalog;
struct ColumnPlan;

// One report per value of the row query (count of them), from the catalogue, the plan the
// field description made and the fields of the current table (the one just made).
std::vector<FieldReport> FieldReports(const ColumnCatalog* catalog, const std::vector<ColumnPlan>& plan, int count);

// Counts what number_field reported for one numeric value (its LayoutNote bits).
inline void count_number(FieldReport& field, unsigned notes) {
    field.unfit += (notes & kUnfit) != 0;
    field.not_numbers += (notes & kNotNumber) != 0;
    field.fractions_cut += (notes & kFractionCut) != 0;
    field.zeros_as_blanks += (notes & kZeroAsBlanks) != 0;
}
// Counts what the copy does to one value of any field, before its conversion: delivered is
// its length as the database delivered it, kept its length up to the first NUL (what the
// field receives), which a text field cuts to its length. (The characters WINTODOS replaces
// it adds to stand_ins itself.)
inline void count_value(FieldReport& field, size_t delivered, size_t kept) {
    field.cut_at_nul += kept < delivered;
    field.texts_cut += !field.numeric && kept > static_cast<size_t>(field.length);
}

// Counts what recoding one value into a text field made of it (the place of count_value
// and the stand-ins together, for a value recoded as the field stores it).
inline void count_text(FieldReport& field, const FieldText& made) {
    field.cut_at_nul += made.nul;
    field.texts_cut += made.cut;
    field.stand_ins += made.stand_ins;
    field.lost += made.lost;
}

// The report's lines, in field order (Windows-1251); none when the export changed nothing.
std::vector<std::string> ReportLines(const std::vector<FieldReport>& fields);
