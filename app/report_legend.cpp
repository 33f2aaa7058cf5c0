// The legend of the export's report (see report_legend.h).

#include "app/report_legend.h"

// The table is built at the first call and lives until the program ends, so the returned reference
// stays valid and callers share one copy. Its entries point to string literals, so nothing is
// freed. In the sample lines a number in parentheses describes the field and the one after the
// colon counts values: "(20): 12" is twelve texts cut to a field of 20.
const std::vector<ReportLegendEntry>& ReportLegend() {
    static const std::vector<ReportLegendEntry> legend = {
        {"ADDRESS_LINE_2 -> ADDRESS_L2 (имя обрезано до 10 символов)",
         "the column's name was cut to the 10 characters a field name holds; names that would "
         "cut alike keep their last distinct characters instead (ADDRESS_LINE_2, ADDRESS_LINE_1 "
         "as ADDRESS_L2, ADDRESS_L1), or are numbered when their ends are alike too"},
        {"A,B -> A_B (имя изменено)",
         "the name was changed otherwise (',' and ';' become '_', letters CP866 lacks their stand-ins)"},
        {"SUMMA: чисел, записанных '*' (не помещаются в поле): 3",
         "numbers longer than the field, stored as '*': more than the column's type holds "
         "(possible in SQLite, which does not check declarations), or longer than the widest "
         "numeric field (255)"},
        {"SUMMA: чисел, записанных '*' (не помещаются в поле длиной в точность столбца; их сохраняет --widths=type, в trevik.ini widths = type): 3",
         "the same under the precision widths (--widths=precision, widths = precision), where a "
         "NUMBER(p,s) field is p long, sign and point included: the default widths keep these "
         "numbers"},
        {"SUMMA: значений, записанных '*' (не число): 2",
         "values that are no plain decimal number, stored as '*': a blob, Inf, NaN, '.', text in a "
         "numeric column"},
        {"SUMMA: дробных частей, обрезанных по десятичным знакам поля (2): 4",
         "digits after the field's decimals were dropped (cut, never rounded)"},
        {"K: дробных частей, отброшенных (поле без десятичных знаков): 5",
         "the field has no decimals (also a NUMBER without precision), so fractions were dropped"},
        {"KOD: нулей, записанных пробелами (как пустое значение): 7",
         "zeros are stored as blanks, which a reader cannot tell from a null"},
        {"NOTE: текстов, обрезанных по длине поля (20): 12",
         "texts longer than their field were cut to it (blanks past the field's end are no loss "
         "and are not counted)"},
        {"NOTE: значений, обрезанных на нулевом символе: 1",
         "a value held a NUL character (possible in SQLite); the field holds the text before it"},
        {"NAIM: символов, которых нет в CP866, записано похожими: 40",
         "characters CP866 lacks were written as stand-ins or look-alikes"},
        {"NAIM: символов, которых нет в CP866 и нечем заменить, записано '?': 2",
         "characters CP866 lacks with no look-alike there (an emoji, a Chinese character) were written as '?'"},
    };
    return legend;
}

namespace {

// Appends text as lines of at most width characters, each after indent blanks.
void wrap(std::string* out, const std::string& text, size_t indent, size_t width) {
    // Breaks fall only at blanks. indent must be less than width, since the subtraction below is
    // unsigned and would wrap around. Empty text appends nothing, not even a line end.
    size_t at = 0;
    while (at < text.size()) {
        size_t room = width - indent;
        // The search starts one past the last character that fits, because the blank found there
        // is not written: with room 55, a blank at offset 55 still gives a full line of 55.
        size_t end = text.size() - at <= room ? text.size() : text.rfind(' ', at + room);
        // No blank after the line's start means a word longer than the room. It is kept whole up
        // to the next blank, or to the end of the text, so that line runs past width.
        if (end == std::string::npos || end <= at) end = text.find(' ', at + room);
        if (end == std::string::npos) end = text.size();
        out->append(indent, ' ').append(text, at, end - at).push_back('\n');
        // Steps over the one blank the line broke at; at the end of the text nothing is added, and
        // the loop stops.
        at = end + (end < text.size());
    }
}

}  // namespace

std::string ReportLegendText() {
    std::string text;
    for (const ReportLegendEntry& entry : ReportLegend()) {
        text += "  ";
        text += entry.line;
        text += '\n';
        // Leaves 79 - 24 = 55 characters of meaning to a line. wrap counts bytes, which equal
        // characters here because the meanings are plain ASCII.
        wrap(&text, entry.meaning, 24, 79);
    }
    return text;
}
