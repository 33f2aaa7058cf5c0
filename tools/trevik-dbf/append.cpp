// trevik-dbf append: one new record from FIELD=VALUE arguments.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "tool.h"
#include "tools/console_text.h"
#include "trevik.h"

// Builds one record from the command line and appends it only when every value has been accepted.
// Arguments are split and converted before the table is opened; then each value is looked up,
// trimmed, checked, padded and put into its field in turn. Engine failures are seen through
// SysError_end_requested(), refusals made here through ok, and both lead to the exit status.
const char append_usage[] =
    "append TABLE FIELD=VALUE... [--ntx LIST --vi LIST] [--order N] [--scope LO[,HI]]\n"
    "Appends one record to TABLE: each named field takes its value (CP866 in the file),\n"
    "the fields not named stay blank. A value of a numeric (N) field is right-aligned in\n"
    "the field, as other readers expect; a character value longer than its field is cut,\n"
    "with a warning. A numeric value that is not a number (12.50, -3; a point, not a comma)\n"
    "or is longer than its field, and a date that is not YYYYMMDD, is refused: exit 1 and\n"
    "nothing appended. Prints the new record's number. Every index opened with --ntx takes\n"
    "the new record's key (see trevik-dbf seek --help).";

// A date as the file holds it: eight digits, year, month and day of a day the calendar has.
static bool is_date(const std::string& v) {
    // With exactly eight digits, the std::stoi calls below cannot throw or overflow.
    if (v.size() != 8 || v.find_first_not_of("0123456789") != std::string::npos) return false;
    int year = std::stoi(v.substr(0, 4)), month = std::stoi(v.substr(4, 2)), day = std::stoi(v.substr(6, 2));
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested first because it indexes days; month 0 or 13 would read outside the
    // array.
    if (month < 1 || month > 12 || day < 1 || day > days[month - 1]) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table allows 29 February in any year, so 20230229 gets this far and is refused here.
    // 1900 is no leap year, 2000 is one.
    return !(month == 2 && day == 29 && !leap);
}

// Why the value (blanks trimmed) cannot go into field f, so that nothing is written rather
// than a different value: empty when it can. A blank value is an empty field of any type.
static std::string value_refusal(const Field& f, const std::string& value) {
    if (value.empty()) return "";
    if (f.type == 'N') {
        char shape_text[24];
        if (f.dec) std::snprintf(shape_text, sizeof shape_text, "N,%d,%d", f.len, f.dec);
        else std::snprintf(shape_text, sizeof shape_text, "N,%d", f.len);
        std::string shape = shape_text;
        if (!sznumber(value.c_str()))
            return "not a number for a numeric field (" + shape + "): digits, an optional sign and one point";
        // The sign and the point count towards the length: -12.50 takes six characters and does
        // not fit a field of five.
        if ((int)value.size() > f.len)
            return shape + " holds at most " + std::to_string(f.len) + " characters; the value has " +
                   std::to_string(value.size());
    }
    if (f.type == 'D' && !is_date(value)) return "not a date for a date field: YYYYMMDD, such as 20240105";
    return "";
}

int append_command(int argc, char** argv) {
    if (wants_help(argc, argv)) return show_help(append_usage);
    if (argc < 3) return usage_error(append_usage, "append needs a table and at least one FIELD=VALUE");
    std::vector<std::pair<std::string, std::string>> values;
    Index_options indexes;
    for (int i = 2; i < argc; ++i) {
        // i goes by address so that an option can also use up the arguments after it. Zero means
        // the argument is no index option and is read as FIELD=VALUE.
        int taken = take_index_option(argc, argv, &i, &indexes, append_usage);
        if (taken < 0) return kUsageError;
        if (taken > 0) continue;
        const char* eq = std::strchr(argv[i], '=');
        // The first '=' divides the argument, so A=B=C gives field A the value B=C; an empty name
        // is refused.
        if (eq == nullptr || eq == argv[i]) return usage_error(append_usage, std::string("not FIELD=VALUE: ") + argv[i]);
        // Converting here makes the later length checks count CP866 bytes, one per character, as
        // the field stores them.
        values.emplace_back(cp866_from_utf8(std::string(argv[i], (size_t)(eq - argv[i]))), cp866_from_utf8(eq + 1));
    }
    if (!open_table_indexed(argv[1], indexes, Access::write)) return 1;

    // Every value is checked against its field before anything is written.
    Dbfblank();
    bool ok = true;
    for (auto& [name, value] : values) {
        Getfld(name.c_str(), 0);  // reports an unknown field
        const Field* field = Dbf_field(dbf_field_by_name(name.c_str()));
        // SysError returns to its caller, so a report has to be looked for here; the null test
        // also keeps field->len below from a missing field.
        if (SysError_end_requested() || field == nullptr) {
            ok = false;
            break;
        }
        const int len = field->len;
        if (field->type == 'N' || field->type == 'D') {
            size_t first = value.find_first_not_of(' '), last = value.find_last_not_of(' ');
            // A value of nothing but blanks becomes empty, which value_refusal accepts as an empty
            // field.
            value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
            std::string why = value_refusal(*field, value);
            if (!why.empty()) {
                print_format(stderr, "trevik-dbf: %s=%s: %s; nothing appended\n", utf8_from_cp866(name).c_str(),
                             utf8_from_cp866(value).c_str(), why.c_str());
                ok = false;
                break;
            }
        }
        // In a field of 6, 7.5 gets three blanks in front. The size test keeps the subtraction
        // from going negative and turning into a huge count.
        if (field->type == 'N' && (int)value.size() < len) value.insert(0, len - value.size(), ' ');
        // An overlong number was refused above, so this does not concern N fields. The value
        // itself is passed on at full length.
        if ((int)value.size() > len)
            print_format(stderr, "trevik-dbf: warning: %s: value cut to %d characters\n", utf8_from_cp866(name).c_str(), len);
        Putfld(name.c_str(), 0, value.c_str());
    }
    if (ok) {
        Dbfappend();
        // The append can itself raise a report, so the flag is read again before a record number
        // is printed.
        if (!SysError_end_requested()) print_format(stdout, "%d\n", (int)Recno());
    }
    Dbf_close(nullptr);
    // A refusal by value_refusal makes no SysError report, so ok has to force the 1.
    return ok ? exit_status() : 1;
}
