// trevik-export: the export run from the command line.
//
// The console plays the window: the panel's captions are status lines on standard error,
// the progress bar is drawn there when it is a terminal, and every message box is one line
// "TREVIK: <text>" on standard output. Fatal error reports go to standard error as
// "System: <text>" (the toolkit's console display). Everything printed is UTF-8; the
// arguments are UTF-8 and reach the run in Windows-1251. The password is never printed:
// it is not echoed, and a database message that happened to hold it, or any PWD= value,
// would show '***'.
//
// Each exit status has one meaning, so that a script can tell the causes apart: 0 after
// the completion message, 1 no table name, 2 a database error, 3 a fatal error report, 4 no
// such database, 5 a user/password text without '/', 6 no such table, 7 too many columns,
// 8 an output folder that is not there, 64 a command line it cannot read (exit_status and
// the help text list them). Every refusal names what it refused: the run's message names
// the table or database, and a line on standard error says which option or setting the
// refused text came from. TABLE.dbf is replaced only when the run completes; after any
// other end it is as it was.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "app/export_run.h"
#include "app/form_view.h"
#include "app/hidden_password.h"
#include "app/output_file.h"
#include "app/output_place.h"
#include "app/report_legend.h"
#include "app/settings.h"
#include "app/table_indexes.h"
#include "db/odbc_text.h"
#include "toolkit/codepage.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"
#include "tools/console_bar.h"
#include "tools/console_text.h"
#include "tools/exit_status.h"

namespace {

// The help text (Windows-1251, as every text of the program).
std::string help_text() {
    return std::string("Usage: trevik-export [--base DATASOURCE] [--uid USER/PASSWORD] [--where CONDITION] [-o PATH] [--index FILE=KEYEXPR]... [--widths=type|precision] [--cpg] TABLE\n"
    "  or:  trevik-export --help | --version\n"
    "\n"
    "Copies the database table TABLE into TABLE.dbf in the current directory: a dBASE III\n"
    "table whose text is in the DOS Cyrillic code page (CP866), as one press of the OK\n"
    "button of the window trevik does. An existing file of that name is replaced once the\n"
    "new one is complete; a run that fails leaves it as it was.\n"
    "\n"
    "The table and the files made beside it (--index, --cpg) are one set: each is built\n"
    "under a temporary name NAME~XXXXXX beside its own, and only when every one is complete\n"
    "are they put in place, the table last; a run that fails leaves the old set as it was.\n"
    "A run holds NAME.lck beside the table while it works: a second run over the same table\n"
    "waits up to 5 seconds for it, then is refused. Temporary files left by a killed run are\n"
    "removed by the next run over the same table.\n"
    "\n"
    "Options:\n"
    "  --base DATASOURCE     the database: the path of an SQLite database file, the name\n"
    "                        of an ODBC data source, or a whole ODBC connection string\n"
    "                        (DSN=NAME;KEY=VALUE;... or Driver={...};...), with no password\n"
    "  --uid USER/PASSWORD   user name and password, separated by '/' (demo// is the user\n"
    "                        demo with an empty password); SQLite needs neither. The\n"
    "                        password is overwritten with 'x' in the program's argument\n"
    "                        list as soon as it is read: until then, the first moments of\n"
    "                        the start, the process list shows it, and the shell's history\n"
    "                        keeps it; its length stays visible. TREVIK_UID or trevik.ini\n"
    "                        keep it out of both\n"
    "  --where CONDITION     copy only the rows meeting this SQL condition; a condition made\n"
    "                        only of blanks, zeros and points, or beginning with '#', means\n"
    "                        every row. One that matches no row writes an empty table\n"
    "  -o, --output PATH     where the table goes: a file name, or a folder for TABLE.dbf;\n"
    "                        the file is NAME.dbf, NAME the given name up to its first '.'.\n"
    "                        A name DOS programs cannot open (over 8 characters before the\n"
    "                        extension, or not ASCII) is told in one line; it is written\n"
    "  --index FILE=KEYEXPR  with the table, build the index FILE.ntx beside it over every\n"
    "                        record with the key expression KEYEXPR (field names joined by\n"
    "                        '+', '@N' before a name for its first N characters), stamped so\n"
    "                        that the table opens with it as current; may be repeated. Without\n"
    "                        it, the FILE=KEYEXPR lines of the section [index.TABLE] of\n"
    "                        trevik.ini are built, as the window's run builds them\n"
    "  --widths=type         a NUMBER(p,s) column's field is as wide as every value of its\n"
    "                        type needs: sign, p-s integer digits (at least one), point and\n"
    "                        s decimals, so no value of the type is stored as '*' (default)\n"
    "  --widths=precision    its field is p wide, as DOS programs built for those widths\n"
    "                        expect; a value that does not fit is stored as '*' and counted.\n"
    "                        The key widths in trevik.ini sets the default (as for the window)\n"
    "  --cpg                 mark the code page for the readers of today: the header's\n"
    "                        language byte is 0x65 (CP866; DOS programs ignore it, and it is\n"
    "                        0 without --cpg) and TABLE.cpg holds 866\n"
    "  --help                show this text and end\n"
    "  --version             show the program's version and end\n"
    "\n"
    "Output:\n"
    "  Standard error has the status lines (\"Соединение с ORACLE\", \"Открытие таблицы\"), the\n"
    "  progress bar when it is a terminal, and, after a completed run, one line with the rows\n"
    "  written, the file's path and size, and the seconds taken (\"0 rows\" when no row was\n"
    "  selected). Each message of the run is a line \"TREVIK: <text>\" on standard output;\n"
    "  fatal errors of the table engine are \"System: <text>\" on standard error, database\n"
    "  errors the database's own message. All text is UTF-8.\n"
    "\n"
    "Report lines:\n"
    "  After \"TREVIK: Таблица выгружена в DBF\" comes one more TREVIK: line for each thing\n"
    "  the export had to change to fit the values to their fields, field by field (fields\n"
    "  named as in the file); none means every value is in the file as the database holds it.\n"
    "\n") +
           ReportLegendText() +
    "\n"
    "Exit status:\n"
    "  0   the table was exported (the completion message was shown)\n"
    "  1   no table name: TABLE missing, or only blanks, zeros and points\n"
    "  2   the database reported an error: a refused login, a condition it rejects, a\n"
    "      failure while reading; its message is on standard error\n"
    "  3   a fatal error of the table engine or the file system (a \"System:\" line): the table\n"
    "      file or an index could not be written or put in place, or the table is locked\n"
    "  4   the database was not found: no DATASOURCE given, or no SQLite file and no ODBC\n"
    "      data source of that name\n"
    "  5   the user/password text holds no '/' (or only one, at its very end)\n"
    "  6   the database has no table named TABLE\n"
    "  7   the table has more columns than a .dbf file holds fields (1022), or its record\n"
    "      would be longer than a .dbf record can be\n"
    "  8   the folder of --output does not exist; nothing was done\n"
    "  64  the command line could not be read\n"
    "\n"
    "Environment:\n"
    "  TREVIK_CONFIG         the settings file to read instead of the ones under Files\n"
    "  TREVIK_UID            USER/PASSWORD, in place of the preset uid, so that a password\n"
    "                        need not show in the process list; --uid overrides it\n"
    "  XDG_CONFIG_HOME, HOME\n"
    "                        where the settings file of the user is looked for\n"
    "\n"
    "Files:\n"
    "  trevik.ini            the presets base, uid and widths (UTF-8, section [trevik]) and the\n"
    "                        sections [index.TABLE]: $TREVIK_CONFIG if set, else ./trevik.ini,\n"
    "                        else $XDG_CONFIG_HOME/trevik/trevik.ini (~/.config/trevik/trevik.ini)\n"
    "  TABLE.dbf             the table written; built as TABLE~XXXXXX.dbf beside it and renamed\n"
    "                        when complete (a run killed outright may leave that file)\n"
    "  FILE.ntx, TABLE.cpg   the indexes of --index and the code-page file of --cpg\n"
    "  TABLE.lck             held beside the table while a run works on it\n"
    "\n"
    "Examples:\n"
    "  $ trevik-export --base demo.db client\n"
    "  $ TREVIK_UID=scott/tiger trevik-export --base SALES --where \"DEPTNO = 10\" EMP\n"
    "  $ trevik-export --base demo.db -o /srv/dos/data/ --index KLFIO=FIO --cpg client\n";
}

// The console as the run's window.
class ConsoleView : public FormView {
public:
    std::string table, base, uid, where;  // Windows-1251

    std::string Text(Control edit) override {
        switch (edit) {
        case Control::table: return table;
        case Control::base: return base;
        case Control::Uid: return uid;
        case Control::where: return where;
        default: return "";
        }
    }
    void SetVisible(Control control, bool visible) override {
        if (control == Control::ProgressBar1) {
            // A bar that reached the end stays on its line: the terminal shows the copy done.
            if (!visible && bar_.on_line() && bar_.drawn() == 100) bar_.end_line();
            else if (!visible) bar_.clear();
            bar_visible_ = visible;
            bar_.forget();
            if (visible) bar_.draw(position_);
        }
    }
    void SetPanelTop(int) override {}
    void SetPanelCaption(const std::string& caption) override {
        bar_.clear();
        print_format(stderr, "%s\n", utf8_from_cp1251(caption).c_str());
        std::fflush(stderr);
    }
    void Repaint() override {}
    void SetProgress(int position) override {
        position_ = position;
        if (bar_visible_) bar_.draw(position_);
    }
    bool ShowsProgress() override { return bar_.shown(); }
    void MessageBox(const std::string& text, const std::string& caption) override {
        bar_.clear();
        print_format(stdout, "%s: %s\n", utf8_from_cp1251(caption).c_str(), utf8_from_cp1251(text).c_str());
        std::fflush(stdout);
        if (bar_visible_) {
            bar_.forget();
            bar_.draw(position_);
        }
    }

private:
    ConsoleBar bar_;
    bool bar_visible_ = false;
    int position_ = 0;
};

const char* const kIndexForm = "an index is FILE=KEYEXPR, FILE a name without '/' and neither part with '*'";

// Adds the index of one --index FILE=KEYEXPR (UTF-8) to what is asked; false when it is not
// one the run can build.
bool take_index(const std::string& text, ExportOutput* asked) {
    size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    IndexSpec index{cp1251_from_utf8(text.substr(0, eq)), cp1251_from_utf8(text.substr(eq + 1))};
    if (!index_spec_sound(index)) return false;
    asked->indexes_given = true;
    asked->indexes.push_back(index);
    return true;
}

// The end of a completed run on standard error: a note for each name DOS programs cannot
// open, then one line of rows, file, size and seconds.
void tell_the_end(const RunReport& report, double seconds) {
    auto note = [](const std::string& path, const char* extension) {
        std::string name = os_last_name(path.c_str());
        name = name.substr(0, name.size() - std::strlen(extension));
        std::string line = dos_name_note(name, extension);
        if (!line.empty()) print_format(stderr, "trevik-export: %s\n", line.c_str());
    };
    note(report.file, ".dbf");
    for (const std::string& index : report.indexes) note(index, ".ntx");
    // The size this run put in place: the file of that name may be another run's by now.
    long long bytes = report.bytes;
    print_format(stderr, "trevik-export: %ld rows written to %s, %lld bytes, in %.2f s\n", report.rows,
                 report.file.c_str(), bytes, seconds);
}

// The exit status of a run that ended as report says.
int exit_status(RunEnd end) {
    switch (end) {
    case RunEnd::completed: return kDone;
    case RunEnd::no_table_name: return kNoTableName;
    case RunEnd::no_database: return kNoDatabase;
    case RunEnd::bad_user_password: return kBadUserPassword;
    case RunEnd::no_such_table: return kNoSuchTable;
    case RunEnd::too_many_columns: return kTooManyColumns;
    case RunEnd::engine_failed: return kFailed;
    }
    return kFailed;
}

// Where the texts the run was given came from, so that a refusal can name the option or
// setting to change (UTF-8).
struct Origins {
    std::string base;  // "--base", "base in FILE", or empty when none was given anywhere
    std::string uid;   // "--uid", "TREVIK_UID", "uid in FILE", or empty
    std::string base_text;  // the database as given
};

// One line on standard error after a refusal of the run, naming the option or setting
// behind the refused text; the run's own message has already said what is wrong.
void tell_what_to_change(RunEnd end, const Origins& from) {
    std::string settings = settings_file_path();
    switch (end) {
    case RunEnd::no_table_name:
        print_format(stderr, "trevik-export: give the table to export as the last argument, TABLE\n");
        break;
    case RunEnd::no_database:
        if (from.base.empty())
            print_format(stderr, "trevik-export: give the database with --base, or as base in %s\n",
                         settings.empty() ? "trevik.ini" : settings.c_str());
        else
            print_format(stderr, "trevik-export: %s %s: give the path of an SQLite database file or the name of an "
                                 "ODBC data source (odbcinst -q -s lists those)\n",
                         from.base.c_str(), from.base_text.c_str());
        break;
    case RunEnd::bad_user_password:
        print_format(stderr, "trevik-export: %s must be USER/PASSWORD (demo// for the user demo with an empty password)\n",
                     from.uid.empty() ? "--uid" : from.uid.c_str());
        break;
    default:
        break;
    }
}

int usage_error(const char* text) {
    print_format(stderr, "trevik-export: %s\n(trevik-export --help explains the options)\n", text);
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments in UTF-8 on every system; a file-size limit then makes a write fail, which
    // the run reports and stops on, instead of ending the program with the old file's
    // replacement half made.
    os_begin_program(&argc, &argv);
    RemoveOutputOnInterrupt();  // Ctrl-C leaves no half-built file behind
    const char* base = nullptr;
    const char* uid = nullptr;
    std::string uid_given;  // --uid's text, kept here once the argument's password is hidden
    const char* where = nullptr;
    const char* table = nullptr;
    const char* output = nullptr;
    const char* index = nullptr;
    const char* widths = nullptr;
    ExportOutput asked;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* option, const char*& target) {
            size_t n = std::strlen(option);
            if (arg == option) {
                if (i + 1 >= argc) return -1;
                target = argv[++i];
                return 1;
            }
            if (arg.compare(0, n, option) == 0 && arg.size() > n && arg[n] == '=') {
                target = argv[i] + n + 1;
                return 1;
            }
            return 0;
        };
        int taken = 0;
        if (arg == "--help" || arg == "-h") {
            print_text(stdout, utf8_from_cp1251(help_text()));
            return 0;
        }
        if (arg == "--version") {
            print_format(stdout, "trevik-export %s\n", TREVIK_VERSION);
            return 0;
        }
        if (arg == "--cpg") {
            asked.cpg = true;
            continue;
        }
        if (arg == "-o") arg = "--output";
        for (auto [option, target] : {std::pair<const char*, const char**>{"--base", &base},
                                      {"--uid", &uid}, {"--where", &where}, {"--output", &output},
                                      {"--index", &index}, {"--widths", &widths}}) {
            taken = value(option, *target);
            if (taken) {
                if (taken < 0) return usage_error((std::string(option) + " needs a value").c_str());
                if (target == &uid) {
                    uid_given = uid;
                    uid = uid_given.c_str();
                    hide_password(argv[i]);
                }
                break;
            }
        }
        if (index) {
            if (!take_index(index, &asked)) return usage_error(("--index " + std::string(index) + ": " + kIndexForm).c_str());
            index = nullptr;
        }
        if (taken) continue;
        if (arg == "--") {
            if (i + 1 < argc) table = argv[++i];
            if (i + 1 < argc) return usage_error("more than one table given");
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') return usage_error(("unknown option " + arg).c_str());
        if (table) return usage_error("more than one table given");
        table = argv[i];
    }

    // A folder that is not there is told before anything else is done.
    if (output) {
        asked.path = output;
        OutputPlace place;
        std::string why;
        if (!resolve_output(asked.path, "TABLE", &place, &why)) {
            print_format(stderr, "trevik-export: --output %s: %s\n", output, why.c_str());
            return kNoOutputFolder;
        }
    }

    Presets presets = load_presets();
    asked.precision_widths = presets.precision_widths;
    if (widths) {
        if (std::strcmp(widths, "precision") == 0) asked.precision_widths = true;
        else if (std::strcmp(widths, "type") == 0) asked.precision_widths = false;
        else return usage_error(("--widths " + std::string(widths) + ": the widths are type or precision").c_str());
    }
    ConsoleView view;
    view.table = cp1251_from_utf8(table ? table : "");
    Origins from;
    const std::string settings = settings_file_path();
    view.base = base ? cp1251_from_utf8(base) : presets.base;
    from.base_text = utf8_from_cp1251(view.base);
    if (base) from.base = "--base";
    else if (!presets.base.empty()) from.base = "base in " + settings;
    if (uid) {
        view.uid = cp1251_from_utf8(uid);
        from.uid = "--uid";
    } else if (const char* env = std::getenv("TREVIK_UID")) {
        view.uid = cp1251_from_utf8(env);
        from.uid = "TREVIK_UID";
    } else {
        view.uid = presets.uid;
        if (!presets.uid.empty()) from.uid = "uid in " + settings;
    }
    view.where = cp1251_from_utf8(where ? where : "");
    std::string password;
    if (size_t slash = view.uid.find('/'); slash != std::string::npos) {
        password = view.uid.substr(slash + 1);
        password = password.substr(0, password.find('/'));
    }

    ExportSession session;
    session.output = asked;
    int status = 0;
    auto start = std::chrono::steady_clock::now();
    try {
        RunReport report = Button1Click(view, session);
        status = exit_status(report.end);
        if (report.end == RunEnd::completed) {
            for (const std::string& line : ReportLines(report)) view.MessageBox(line, "TREVIK");
            tell_the_end(report, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        } else {
            tell_what_to_change(report.end, from);
        }
    } catch (const db::Error& e) {
        print_format(stderr, "trevik-export: database error: %s\n",
                     utf8_from_cp1251(db::odbc::scrub_secret(e.what(), password)).c_str());
        status = kDatabaseError;
    } catch (const std::exception& e) {
        print_format(stderr, "trevik-export: %s\n", utf8_from_cp1251(db::odbc::scrub_secret(e.what(), password)).c_str());
        status = kFailed;
    }
    // A table that a database error left open gets its final header before the program ends.
    CloseLeftOpenTable(session);
    if (SysError_end_requested()) status = kFailed;
    return status;
}
