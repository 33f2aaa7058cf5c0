// trevik-import: a table file read back into a database table, from the command line.
//
// The console as the export's: status lines and the progress bar (on a terminal) on
// standard error, each message of the run as a line "TREVIK: <text>" on standard output,
// the end line on standard error. Everything printed is UTF-8, and the password never is:
// a --uid argument's password is overwritten in the argument memory once it is read.
//
// Each exit status has one meaning, and a cause the export also has gets the export's
// number, so that one script can read both: 0 imported, 1 no table name, 2 a database
// error, 3 any other failure, 4 no such database, 5 a user/password text without '/',
// 6 no such table, 9 a file that cannot be read as it is, 10 a table that exists in create
// mode, 11 a field without a fitting column, 64 a command line it cannot read (7 and 8
// are the export's own causes and mean nothing here). Any end but 0 leaves the database
// as it was.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "app/export_run.h"
#include "app/hidden_password.h"
#include "app/import_run.h"
#include "app/settings.h"
#include "app/source_lookup.h"
#include "db/odbc_text.h"
#include "toolkit/codepage.h"
#include "toolkit/platform.h"
#include "tools/console_bar.h"
#include "tools/console_text.h"
#include "tools/exit_status.h"

namespace {

// The help text (Windows-1251, as every text of the program).
const char* const kHelp =
    "Usage: trevik-import [--base DATASOURCE] [--uid USER/PASSWORD] [--table NAME] [--append | --replace] [--encoding CODEPAGE] [--salvage] [--with-deleted] [--keep-blanks] [--widths=type|precision] FILE.dbf\n"
    "  or:  trevik-import --help | --version\n"
    "\n"
    "Reads the dBASE III table FILE.dbf (fields C, N, F, D, L and M, whose texts are in the\n"
    "memo file FILE.dbt beside it) into a database table, all rows in one transaction: a\n"
    "run that fails for any reason leaves the database as it was. The way back of\n"
    "trevik-export: export, import and export again give the same file.\n"
    "\n"
    "New columns mirror the export: C,n as VARCHAR2(n), N,w as NUMBER(p), N,w,s as\n"
    "NUMBER(p,s) with the p that exports to a field w long, D as DATE, L as BOOLEAN, M as a\n"
    "long text, each in the database's own types. Blank numbers, dates and texts are\n"
    "stored as NULL; so are numbers written as '*', texts that are no number, impossible\n"
    "dates, logicals that are none of T F Y N, and texts with a byte the code page has no\n"
    "character for: each counted, field by field (see Report lines). Nothing is rounded or\n"
    "guessed.\n"
    "\n"
    "Options:\n"
    "  --base DATASOURCE     the database: the path of an SQLite database file (made when\n"
    "                        it does not exist and a table is created), or the name of an\n"
    "                        ODBC data source\n"
    "  --uid USER/PASSWORD   user name and password, separated by '/'; SQLite needs none.\n"
    "                        The password is overwritten with 'x' in the program's argument\n"
    "                        list as soon as it is read: until then, the first moments of\n"
    "                        the start, the process list shows it, and the shell's history\n"
    "                        keeps it; its length stays visible. TREVIK_UID or trevik.ini\n"
    "                        keep it out of both\n"
    "  --table NAME          the table; by default the file's name without its extension\n"
    "                        (on a database that keeps unquoted names in one case, in it)\n"
    "  --append              add the rows to the existing table: each field goes into the\n"
    "                        column of its name (case ignored); a field without a column,\n"
    "                        or with one of a type that cannot take its values, is refused\n"
    "                        before any row\n"
    "  --replace             replace the existing table's rows, in the same transaction.\n"
    "                        Without either, a new table is created; one that exists is\n"
    "                        refused. An existing table is never dropped or altered\n"
    "  --encoding CODEPAGE   the code page of the file's texts (866, 1251, 437, koi8-r...);\n"
    "                        by default the one the header's language byte names, else the\n"
    "                        one a FILE.cpg beside the file names, else CP866\n"
    "  --salvage             read a file whose size disagrees with its header: the whole\n"
    "                        records the size holds (told after the run)\n"
    "  --with-deleted        also read the records marked deleted (by default skipped and\n"
    "                        counted)\n"
    "  --keep-blanks         keep the trailing blanks of texts (by default cut)\n"
    "  --widths=type         numeric fields were made as trevik-export makes them by\n"
    "                        default, as wide as their type needs: N,w,s becomes\n"
    "                        NUMBER(w-2,s), N,w NUMBER(w-1)\n"
    "  --widths=precision    numeric fields were made p wide (trevik-export\n"
    "                        --widths=precision): N,w,s becomes NUMBER(w,s). The key widths\n"
    "                        in trevik.ini sets the default, as for the export\n"
    "  --help                show this text and end\n"
    "  --version             show the program's version and end\n"
    "\n"
    "Output:\n"
    "  Standard error has the status lines, the progress bar when it is a terminal, and,\n"
    "  after a completed run, one line: the rows read, the file, the table and the seconds\n"
    "  taken. Each message of the run is a line \"TREVIK: <text>\" on standard output;\n"
    "  database errors are the database's own message on standard error. All text is UTF-8.\n"
    "\n"
    "Report lines:\n"
    "  After \"TREVIK: Таблица загружена из DBF\" comes one more TREVIK: line for each field\n"
    "  some of whose values were stored as NULL because they could not be read, with the\n"
    "  cause and the count (\"SUM: чисел, записанных '*' (не поместились в поле), сохранено\n"
    "  пустыми: 2\"), then one for the records marked deleted (skipped, or with\n"
    "  --with-deleted loaded) and one when --salvage read fewer or more records than the\n"
    "  header says; none means every value is in the table as the file holds it.\n"
    "\n"
    "Exit status:\n"
    "  0   the file was imported (the completion message was shown)\n"
    "  1   no table name: --table given empty or only blanks, or a file name that gives none\n"
    "  2   the database reported an error: a refused login, a row a constraint rejects, a\n"
    "      full disk, a lost connection; its message is on standard error\n"
    "  3   any other failure\n"
    "  4   the database was not found: no DATASOURCE given, or no SQLite file and no ODBC\n"
    "      data source of that name (a missing SQLite file is made when a table is created)\n"
    "  5   the user/password text holds no '/'\n"
    "  6   --append or --replace, and the database has no such table\n"
    "  9   the file cannot be read as it is: not there, not a dBASE III table, damaged or\n"
    "      cut short (without --salvage), its memo file missing, a field name or code page\n"
    "      that cannot be read\n"
    "  10  a new table was to be made, and the database has one of that name\n"
    "  11  --append or --replace, and a field has no column of its name in the table, or one\n"
    "      of a type that cannot take its values\n"
    "  64  the command line could not be read\n"
    "  Every end but 0 leaves the database as it was.\n"
    "\n"
    "Environment:\n"
    "  TREVIK_CONFIG         the settings file to read instead of the ones under Files\n"
    "  TREVIK_UID            USER/PASSWORD, in place of the preset uid, so that a password\n"
    "                        need not show in the process list; --uid overrides it\n"
    "  XDG_CONFIG_HOME, HOME\n"
    "                        where the settings file of the user is looked for\n"
    "\n"
    "Files:\n"
    "  trevik.ini            the presets base, uid and widths (UTF-8, section [trevik]):\n"
    "                        $TREVIK_CONFIG if set, else ./trevik.ini, else\n"
    "                        $XDG_CONFIG_HOME/trevik/trevik.ini (~/.config/trevik/trevik.ini)\n"
    "  FILE.dbf              the table read; it is only read\n"
    "  FILE.dbt              the memo file of its M fields, beside it\n"
    "  FILE.cpg              the code page of its texts, when the header names none\n"
    "\n"
    "Examples:\n"
    "  $ trevik-import --base demo.db orders.dbf\n"
    "  $ TREVIK_UID=scott/tiger trevik-import --base SALES --append --table ORDERS ZAKAZ.DBF\n"
    "  $ trevik-import --base demo.db --replace --encoding 1251 --table client client.dbf\n";

// Gives a refusal of ImportRun the number scripts rely on. The switch has no default, so a
// compiler that warns about unhandled enumerators will point here when a cause is added; until it
// gets its own case, such a cause ends as kFailed.
int exit_status(ImportRefusal cause) {
    switch (cause) {
    case ImportRefusal::no_table_name: return kNoTableName;
    case ImportRefusal::bad_file: return kBadFile;
    case ImportRefusal::table_exists: return kTableExists;
    case ImportRefusal::no_such_table: return kNoSuchTable;
    case ImportRefusal::no_fitting_column: return kNoFittingColumn;
    }
    return kFailed;
}

// Returns the status instead of exiting, so that main can print and leave in one return statement.
// The text must already be UTF-8, unlike that of say, because it quotes arguments as they were
// typed.
int usage_error(const std::string& text) {
    print_format(stderr, "trevik-import: %s\n(trevik-import --help explains the options)\n", text.c_str());
    return kUsage;
}

// Takes Windows-1251 text and converts it here, so callers must not convert it first. The flush
// keeps a message from waiting in the buffer when standard output is a pipe or file, where it
// could appear after lines printed later on standard error.
void say(const std::string& cp1251_text) {
    print_format(stdout, "TREVIK: %s\n", utf8_from_cp1251(cp1251_text).c_str());
    std::fflush(stdout);
}

// The progress bar on standard error, drawn only on a terminal and only when it moves.
class Bar {
public:
    // Turns a row count into a whole percentage, rounded down: 50 of 200 gives 5000 / 200 = 25. A
    // table of no rows has total 0 and counts as complete, which also avoids dividing by zero.
    void show(long done, long total) { bar_.draw(total > 0 ? static_cast<int>(done * 100 / total) : 100); }
    // main calls this before it prints anything after the run, on success and in each handler, so
    // that the text does not continue the bar's line.
    void end() { bar_.end_line(); }

private:
    ConsoleBar bar_;
};

}  // namespace

// Works in stages, each of which can end the program with its own status: read the arguments,
// settle the options against the presets, check that the database is there, split the
// user/password text, then run the import. Nothing is handed to ImportRun before all the earlier
// checks have passed.
int main(int argc, char** argv) {
    // Arguments in UTF-8 on every system; a file-size limit makes a write fail, which
    // rolls the run back, instead of ending the program in the middle of it.
    os_begin_program(&argc, &argv);
    ImportOptions options;
    // In these pointers null means that the option was not given, which differs from one given
    // with an empty value: --table with empty text is refused below, while no --table leaves the
    // choice of name to the run. They point into argv, which lasts as long as main; uid is moved
    // to a copy.
    const char* base = nullptr;
    const char* uid = nullptr;
    std::string uid_given;  // --uid's text, kept here once the argument's password is hidden
    const char* table = nullptr;
    const char* encoding = nullptr;
    const char* file = nullptr;
    const char* widths = nullptr;
    // Counts occurrences, not distinct options, so --append given twice also makes 2 and is
    // refused after the loop.
    int modes = 0;
    // Arguments are handled strictly from left to right, so --help or --version wins only over
    // what follows it: an unknown option before it ends the program first.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_text(stdout, utf8_from_cp1251(kHelp));
            return 0;
        }
        if (arg == "--version") {
            print_format(stdout, "trevik-import %s\n", TREVIK_VERSION);
            return 0;
        }
        if (arg == "--append") { options.mode = ImportMode::append; ++modes; continue; }
        if (arg == "--replace") { options.mode = ImportMode::replace; ++modes; continue; }
        if (arg == "--salvage") { options.salvage = true; continue; }
        if (arg == "--with-deleted") { options.with_deleted = true; continue; }
        if (arg == "--keep-blanks") { options.keep_blanks = true; continue; }
        int taken = 0;
        // Each pair ties an option's name to the address of the pointer that receives its value. A
        // new option with a value needs only its variable and a pair here; both spellings, "--base
        // X" and "--base=X", then work.
        for (auto [option, target] : {std::pair<const char*, const char**>{"--base", &base}, {"--uid", &uid},
                                      {"--table", &table}, {"--encoding", &encoding},
                                      {"--widths", &widths}}) {
            // For "--base=demo.db" n is 6, arg[6] is '=' and the value starts at argv[i] + 7.
            // "--basement" has the same beginning but 'm' at that place, so it is not taken and
            // ends as an unknown option. "--base=" is taken, with an empty value.
            size_t n = std::strlen(option);
            if (arg == option) {
                // Only a missing argument is an error. The next one is taken as the value whatever
                // it looks like, even when it begins with '-'.
                if (i + 1 >= argc) return usage_error(std::string(option) + " needs a value");
                *target = argv[++i];
                taken = 1;
            } else if (arg.compare(0, n, option) == 0 && arg.size() > n && arg[n] == '=') {
                *target = argv[i] + n + 1;
                taken = 1;
            }
            // The address tells which option was matched, so this holds for both spellings of
            // --uid.
            if (taken && target == &uid) {
                // The copy has to come before hide_password: uid still points into the argument
                // memory, which is about to be overwritten. From the next line on, uid points at
                // the copy.
                uid_given = uid;
                uid = uid_given.c_str();
                // In the form "--uid X" the index has already moved on, so argv[i] is the value
                // alone; in the form "--uid=X" it is the whole argument, option name included.
                // hide_password is handed either.
                hide_password(argv[i]);
            }
            if (taken) break;
        }
        // The break above leaves only the loop over the options; without this line a matched
        // "--base=X" would go on to the unknown-option check and be refused.
        if (taken) continue;
        // Lets a file name begin with '-': the argument after "--" is the file without any look at
        // its first character, and nothing may follow it. A "--" at the very end sets nothing.
        if (arg == "--") {
            if (i + 1 < argc) file = argv[++i];
            if (i + 1 < argc) return usage_error("more than one file given");
            continue;
        }
        // The length test lets a lone "-" through; it is then taken as a file name like any other.
        if (arg.size() > 1 && arg[0] == '-') return usage_error("unknown option " + arg);
        if (file) return usage_error("more than one file given");
        file = argv[i];
    }
    // Checked once the loop is over, so the order of the two options does not matter.
    if (modes > 1) return usage_error("--append and --replace exclude each other");
    if (!file) return usage_error("no file given");
    options.file = file;
    // Left alone when the option is absent, so that the run can tell "not given" and use its own
    // default; the same goes for the encoding below.
    if (table) options.table = table;
    if (encoding) options.encoding = encoding;

    Presets presets = load_presets();
    // The preset is only the starting value; --widths, when given, replaces it in the lines that
    // follow. The comparison there is exact, so "Type" is refused.
    options.widths = presets.precision_widths ? NumberWidths::precision : NumberWidths::type;
    if (widths) {
        if (std::strcmp(widths, "precision") == 0) options.widths = NumberWidths::precision;
        else if (std::strcmp(widths, "type") == 0) options.widths = NumberWidths::type;
        else return usage_error(std::string("--widths is type or precision, not ") + widths);
    }
    // A --table of blanks names no table: told, rather than read as "the file's name".
    if (table && std::string(table).find_first_not_of(" \t") == std::string::npos) {
        // The refusal itself goes to standard output as a message of the run, and the advice on
        // what to change to standard error. The other refusals made before the run follow the same
        // split.
        say("Не задано имя таблицы !");
        print_format(stderr, "trevik-import: --table needs a name; without --table the file's name is taken\n");
        return kNoTableName;
    }
    const std::string settings = settings_file_path();
    // The connection's texts are held in Windows-1251. An argument is UTF-8 and is converted; the
    // preset is used as it comes from load_presets.
    options.connection.data_source = base ? cp1251_from_utf8(base) : presets.base;
    // A database that is not there is told as such before the user/password text is
    // looked at, as the export does, so that a mistyped name does not read as a bad
    // password. A new SQLite file is what a table to be created may need: that one is made.
    db::SourceLookup found = db::look_up_source(options.connection.data_source);
    // All three conditions are needed. With --append or --replace a missing file is still refused,
    // since a newly made database could not hold the table they require, and a name that is not
    // that of an SQLite file cannot be made here at all.
    bool made_here = found == db::SourceLookup::no_file && options.mode == ImportMode::create &&
                     db::names_sqlite_file(options.connection.data_source);
    if (found != db::SourceLookup::found && !made_here) {
        say(MissingDatabaseMessage(found, options.connection.data_source));
        // Two different mistakes get different advice: no database named anywhere, or one named
        // that was not found. In the second case the line says whether the text came from --base
        // or from the settings file. An empty --base counts as named.
        if (!base && presets.base.empty())
            print_format(stderr, "trevik-import: give the database with --base, or as base in %s\n",
                         settings.empty() ? "trevik.ini" : settings.c_str());
        else
            print_format(stderr, "trevik-import: %s %s: give the path of an SQLite database file or the name of an "
                                 "ODBC data source (odbcinst -q -s lists those)\n",
                         base ? "--base" : ("base in " + settings).c_str(),
                         utf8_from_cp1251(options.connection.data_source).c_str());
        return kNoDatabase;
    }
    // The first source present wins: --uid, then TREVIK_UID, then the preset. Presence decides,
    // not content, so a TREVIK_UID set to empty text still keeps the preset from being used.
    // uid_from remembers the source for the refusal below.
    std::string user_password, uid_from;
    if (uid) {
        user_password = cp1251_from_utf8(uid);
        uid_from = "--uid";
    } else if (const char* env = std::getenv("TREVIK_UID")) {
        user_password = cp1251_from_utf8(env);
        uid_from = "TREVIK_UID";
    } else {
        user_password = presets.uid;
        uid_from = "uid in " + settings;
    }
    // Declared outside the branch and before the try, because the handlers at the end need it to
    // scrub the password from error messages. It stays empty when no user/password text was given.
    std::string password;
    // Empty text is not an error: it means a connection without a login, and user and password
    // keep their initial values.
    if (!user_password.empty()) {
        size_t slash = user_password.find('/');
        if (slash == std::string::npos) {
            say("Неверное имя пользователя и пароль");
            print_format(stderr, "trevik-import: %s must be USER/PASSWORD (demo// for the user demo with an empty password)\n",
                         uid_from.c_str());
            return kBadUserPassword;
        }
        // The user name is what stands before the first '/': in "scott/tiger" the slash is at 5,
        // giving "scott" and then "tiger".
        options.connection.user = user_password.substr(0, slash);
        password = user_password.substr(slash + 1);
        // Cuts the password at a second '/', if there is one. "demo//" leaves "/" after the first
        // cut and becomes an empty password here; "demo/a/b" gives "a", so a password cannot
        // contain '/'. With no second slash find returns npos and substr keeps the whole text.
        password = password.substr(0, password.find('/'));
        options.connection.password = password;
    }

    int status = 0;
    // Lives outside the try so that the handlers can still end its line, and so that it outlasts
    // the run, whose copy callback refers to it.
    Bar bar;
    // A steady clock, so that a change of the system time during a long import cannot distort the
    // seconds reported. The time covers connecting and checking as well as copying.
    auto start = std::chrono::steady_clock::now();
    try {
        // Constructed inside the try, so a failure in the constructor is reported like any other.
        // When a later call throws, run is destroyed before the handler's body starts, so the
        // handlers have only the exception to work from.
        ImportRun run(options);
        // These calls depend on their order: the connection and checks first, the table before its
        // rows, and commit last. An exception from any call before commit goes straight to a
        // handler, so commit is never reached for a run that failed part way.
        run.connect_and_check();
        run.describe();
        run.create();
        run.copy([&](long done, long total) { bar.show(done, total); });
        run.commit();
        bar.end();
        // Said only after commit has returned, so the completion message cannot appear for rows
        // that were not committed.
        say("Таблица загружена из DBF");
        for (const std::string& line : run.report_lines()) say(line);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        print_format(stderr, "trevik-import: %ld rows read from %s into %s in %.2f s\n", run.report().rows,
                     options.file.c_str(), run.report().table.c_str(), seconds);
    } catch (const ImportRefused& e) {
        bar.end();
        // The password is held in Windows-1251, like the message, so it is scrubbed before say
        // converts the text. After the conversion a password with Cyrillic letters would no longer
        // match byte for byte.
        say(db::odbc::scrub_secret(e.what(), password));
        status = exit_status(e.cause);
    } catch (const ForeignTableError& e) {
        // Damage found only while the records are read: the file, as one found before.
        bar.end();
        say(db::odbc::scrub_secret(e.what(), password));
        // No separate cause is needed: this type of exception always means the file, so it shares
        // the status of ImportRefusal::bad_file.
        status = kBadFile;
    } catch (const db::Error& e) {
        bar.end();
        // The database's own wording goes to standard error, not to standard output as a TREVIK
        // line, so a script that reads the run's messages does not meet it there. The scrubbing
        // again comes before the conversion.
        print_format(stderr, "trevik-import: database error: %s\n",
                     utf8_from_cp1251(db::odbc::scrub_secret(e.what(), password)).c_str());
        status = kDatabaseError;
    } catch (const std::exception& e) {
        // Handlers are tried in the order written, so this general one has to stay last; placed
        // earlier, it would catch any of the types above that derive from std::exception and turn
        // their statuses into kFailed.
        bar.end();
        print_format(stderr, "trevik-import: %s\n", utf8_from_cp1251(db::odbc::scrub_secret(e.what(), password)).c_str());
        status = kFailed;
    }
    // Still 0 only when the try block ran to its end; each handler has set its own status.
    return status;
}
