// The report of an export run (see export_report.h).
//
// Lines name a field by its name in the file, which is what a reader of the file sees; a
// field whose name is not its column's gets a line of its own first, saying which column
// it holds.

#include "app/export_report.h"

#include <string>

#include "app/catalogue.h"
#include "app/convert.h"
#include "dbf/dbf.h"
#include "toolkit/codepage.h"
#include "toolkit/toolkit.h"

// Prepares one set of counters per result column before the rows are copied, and afterwards turns
// the finished counters into readable lines. FieldReports matches the catalogue, the plan and the
// current table's fields purely by position, so it has to run while the new table is the current
// one. The copy loop then adds to the entry of each column, and ReportLines writes a line just for
// counters that are not zero.
std::vector<FieldReport> FieldReports(const ColumnCatalog* catalog, const std::vector<ColumnPlan>& plan, int count) {
    // A negative count becomes 0 here, since cast directly to size_t it would ask for an enormous
    // vector.
    std::vector<FieldReport> out(static_cast<size_t>(count > 0 ? count : 0));
    for (int p = 1; p <= count; ++p) {
        FieldReport& f = out[static_cast<size_t>(p - 1)];
        // The catalogue's list is read from 1 while plan and out start at 0: for p = 3 this takes
        // names[3], plan[2] and out[2].
        if (catalog && M_COUNT(catalog->names) >= p && catalog->names[p]) f.column = catalog->names[p];
        if (static_cast<size_t>(p) <= plan.size()) {
            const ColumnPlan& c = plan[static_cast<size_t>(p - 1)];
            f.field = c.field;
            f.numeric = c.numeric;
            f.name_cut = c.name_cut;
        }
        // A column with no field in the table keeps length and decimals 0, but still has its
        // entry, so the copy loop can index by column.
        if (const Field* d = Dbf_field(p)) {
            f.length = d->len;
            f.decimals = d->dec;
        }
    }
    return out;
}

namespace {

std::string line(const std::string& field, const char* what, long count) {
    return field + ": " + what + ": " + std::to_string(count);
}

// A text with a number in parentheses at its end: "... (20)".
std::string with_number(const char* text, int n) { return std::string(text) + " (" + std::to_string(n) + ")"; }

}  // namespace

std::vector<std::string> ReportLines(const std::vector<FieldReport>& fields) {
    std::vector<std::string> lines;
    for (const FieldReport& f : fields) {
        // The field name is CP866 and the column name Windows-1251, so both must be in one
        // encoding before they are compared; otherwise an unchanged Cyrillic name would look
        // renamed.
        std::string shown = cp1251_from_utf8(utf8_from_cp866(f.field));
        if (shown != f.column)
            lines.push_back(f.column + " -> " + shown +
                            (f.name_cut ? " (имя обрезано до 10 символов)" : " (имя изменено)"));
        if (f.unfit)
            lines.push_back(line(shown,
                                 f.precision_widths
                                     ? "чисел, записанных '*' (не помещаются в поле длиной в точность столбца; "
                                       "их сохраняет --widths=type, в trevik.ini widths = type)"
                                     : "чисел, записанных '*' (не помещаются в поле)",
                                 f.unfit));
        if (f.not_numbers)
            lines.push_back(line(shown, "значений, записанных '*' (не число)", f.not_numbers));
        // The count is of numbers, not digits: 12.345 in a field with 2 decimals adds one. The
        // text behind c_str() is a temporary that lives until the whole push_back statement ends,
        // by when line has copied it.
        if (f.fractions_cut)
            lines.push_back(line(shown,
                                 f.decimals ? with_number("дробных частей, обрезанных по десятичным знакам поля", f.decimals).c_str()
                                            : "дробных частей, отброшенных (поле без десятичных знаков)",
                                 f.fractions_cut));
        if (f.zeros_as_blanks)
            lines.push_back(line(shown, "нулей, записанных пробелами (как пустое значение)", f.zeros_as_blanks));
        if (f.texts_cut)
            lines.push_back(line(shown, with_number("текстов, обрезанных по длине поля", f.length).c_str(), f.texts_cut));
        if (f.cut_at_nul)
            lines.push_back(line(shown, "значений, обрезанных на нулевом символе", f.cut_at_nul));
        if (f.stand_ins)
            lines.push_back(line(shown, "символов, которых нет в CP866, записано похожими", static_cast<long>(f.stand_ins)));
        if (f.lost)
            lines.push_back(line(shown, "символов, которых нет в CP866 и нечем заменить, записано '?'", static_cast<long>(f.lost)));
    }
    return lines;
}
