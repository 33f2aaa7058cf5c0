// trevik-import: a table file read back into a database table, from the command line.
//
// The console as the export's: status lines and the progress bar (on a terminal) on
// standard error, each message of the run as a line "TREVIK: <text>" on standard output,
// the end line on standard error. Everything printed is UTF-8, and the password never is.
//
// Exit status as the export's: 0 imported; 1 input refused (a damaged or unreadable file,
// no '/' in the user/password text, a table that exists in create mode or is missing
// otherwise, a field without a fitting column); 2 a database error; 3 any other failure;
// 64 a command line it cannot read. Any end but 0 leaves the database as it was.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "app/import_run.h"
#include "app/settings.h"
#include "db/odbc_text.h"
#include "toolkit/codepage.h"

namespace {

const char* const kHelp =
    "usage: trevik-import [--base DATASOURCE] [--uid USER/PASSWORD] [--table NAME]\n"
    "                     [--append | --replace] [--encoding CODEPAGE] [--salvage]\n"
    "                     [--with-deleted] [--keep-blanks] [--widths=type|precision]\n"
    "                     FILE.dbf\n"
    "\n"
    "Reads the dBASE III table FILE.dbf (fields C, N, F, D, L and M, whose texts are in the\n"
    "memo file FILE.dbt beside it) into a database table, all rows in one transaction: a\n"
    "run that fails for any reason leaves the database as it was.\n"
    "\n"
    "  --base DATASOURCE     the database: the path of an SQLite database file (made when\n"
    "                        it does not exist and a table is created), or the name of an\n"
    "                        ODBC data source\n"
    "  --uid USER/PASSWORD   user name and password, separated by '/'; SQLite needs none\n"
    "  --table NAME          the table; by default the file's name without its extension\n"
    "                        (on a database that keeps unquoted names in one case, in it)\n"
    "  --append              add the rows to the existing table: each field goes into the\n"
    "                        column of its name (case ignored); a field without a column,\n"
    "                        or with one of a type that cannot take its values, is refused\n"
    "                        before any row\n"
    "  --replace             replace the existing table's rows, in the same transaction\n"
    "                        Without either, a new table is created; one that exists is\n"
    "                        refused. An existing table is never dropped or altered.\n"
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
    "New columns mirror the export: C,n as VARCHAR2(n), N,w as NUMBER(p), N,w,s as\n"
    "NUMBER(p,s) with the p that exports to a field w long, D as DATE, L as BOOLEAN, M as a\n"
    "long text, each in the database's own types. Blank numbers, dates and texts are\n"
    "stored as NULL; so are numbers written as '*', texts that are no number, impossible\n"
    "dates, logicals that are none of T F Y N, and texts with a byte the code page has no\n"
    "character for: each counted, field by field, in one line after the completion\n"
    "message. Nothing is rounded or guessed.\n"
    "\n"
    "Defaults: --base and --uid come from trevik.ini (keys base and uid): $TREVIK_CONFIG if\n"
    "set, else ./trevik.ini, else $XDG_CONFIG_HOME/trevik/trevik.ini. The environment\n"
    "variable TREVIK_UID takes the place of the preset user/password; --uid overrides both.\n"
    "\n"
    "Output: status lines and the progress bar (on a terminal) on standard error; each\n"
    "message as a line \"TREVIK: <text>\" on standard output; a run that completes ends\n"
    "with one line on standard error: the rows read, the file, the table and the seconds\n"
    "taken. All text is UTF-8.\n"
    "\n"
    "Exit status: 0 the file was imported; 1 the input was refused (a damaged file, a\n"
    "missing memo file, no '/' in the user/password text, a table that exists or does not,\n"
    "a field without a fitting column); 2 a database error; 3 any other failure; 64 the\n"
    "command line could not be read.\n";

int usage_error(const std::string& text) {
    std::fprintf(stderr, "trevik-import: %s\n(trevik-import --help explains the options)\n", text.c_str());
    return 64;
}

void say(const std::string& cp1251_text) {
    std::printf("TREVIK: %s\n", utf8_from_cp1251(cp1251_text).c_str());
    std::fflush(stdout);
}

// The progress bar on standard error, drawn only on a terminal and only when it moves.
class Bar {
public:
    void show(long done, long total) {
        if (!tty_) return;
        int position = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        if (position == drawn_) return;
        drawn_ = position;
        const int cells = 40;
        int filled = position * cells / 100;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.append(static_cast<size_t>(cells - filled), '.');
        std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), position);
        std::fflush(stderr);
        on_line_ = true;
    }
    void end() {
        if (on_line_) std::fputc('\n', stderr);
        on_line_ = false;
    }

private:
    bool tty_ = isatty(STDERR_FILENO) != 0;
    bool on_line_ = false;
    int drawn_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes a write fail, which rolls the run back, instead of ending the
    // program in the middle of it.
    signal(SIGXFSZ, SIG_IGN);
    ImportOptions options;
    const char* base = nullptr;
    const char* uid = nullptr;
    const char* table = nullptr;
    const char* encoding = nullptr;
    const char* file = nullptr;
    const char* widths = nullptr;
    int modes = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("trevik-import %s\n", TREVIK_VERSION);
            return 0;
        }
        if (arg == "--append") { options.mode = ImportMode::append; ++modes; continue; }
        if (arg == "--replace") { options.mode = ImportMode::replace; ++modes; continue; }
        if (arg == "--salvage") { options.salvage = true; continue; }
        if (arg == "--with-deleted") { options.with_deleted = true; continue; }
        if (arg == "--keep-blanks") { options.keep_blanks = true; continue; }
        int taken = 0;
        for (auto [option, target] : {std::pair<const char*, const char**>{"--base", &base}, {"--uid", &uid},
                                      {"--table", &table}, {"--encoding", &encoding},
                                      {"--widths", &widths}}) {
            size_t n = std::strlen(option);
            if (arg == option) {
                if (i + 1 >= argc) return usage_error(std::string(option) + " needs a value");
                *target = argv[++i];
                taken = 1;
            } else if (arg.compare(0, n, option) == 0 && arg.size() > n && arg[n] == '=') {
                *target = argv[i] + n + 1;
                taken = 1;
            }
            if (taken) break;
        }
        if (taken) continue;
        if (arg == "--") {
            if (i + 1 < argc) file = argv[++i];
            if (i + 1 < argc) return usage_error("more than one file given");
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') return usage_error("unknown option " + arg);
        if (file) return usage_error("more than one file given");
        file = argv[i];
    }
    if (modes > 1) return usage_error("--append and --replace exclude each other");
    if (!file) return usage_error("no file given");
    options.file = file;
    if (table) options.table = table;
    if (encoding) options.encoding = encoding;

    Presets presets = load_presets();
    options.widths = presets.precision_widths ? NumberWidths::precision : NumberWidths::type;
    if (widths) {
        if (std::strcmp(widths, "precision") == 0) options.widths = NumberWidths::precision;
        else if (std::strcmp(widths, "type") == 0) options.widths = NumberWidths::type;
        else return usage_error(std::string("--widths is type or precision, not ") + widths);
    }
    std::string user_password;
    if (uid) user_password = cp1251_from_utf8(uid);
    else if (const char* env = std::getenv("TREVIK_UID")) user_password = cp1251_from_utf8(env);
    else user_password = presets.uid;
    std::string password;
    if (!user_password.empty()) {
        size_t slash = user_password.find('/');
        if (slash == std::string::npos) {
            say("Неверное имя пользователя и пароль");
            return 1;
        }
        options.connection.user = user_password.substr(0, slash);
        password = user_password.substr(slash + 1);
        password = password.substr(0, password.find('/'));
        options.connection.password = password;
    }
    options.connection.data_source = base ? cp1251_from_utf8(base) : presets.base;

    int status = 0;
    Bar bar;
    auto start = std::chrono::steady_clock::now();
    try {
        ImportRun run(options);
        run.connect_and_check();
        run.describe();
        run.create();
        run.copy([&](long done, long total) { bar.show(done, total); });
        run.commit();
        bar.end();
        say("Таблица загружена из DBF");
        for (const std::string& line : run.report_lines()) say(line);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "trevik-import: %ld rows read from %s into %s in %.2f s\n", run.report().rows,
                     options.file.c_str(), run.report().table.c_str(), seconds);
    } catch (const ImportRefused& e) {
        bar.end();
        say(db::odbc::scrub_secret(e.what(), password));
        status = 1;
    } catch (const ForeignTableError& e) {
        bar.end();
        say(db::odbc::scrub_secret(e.what(), password));
        status = 1;
    } catch (const db::Error& e) {
        bar.end();
        std::fprintf(stderr, "trevik-import: database error: %s\n",
                     utf8_from_cp1251(db::odbc::scrub_secret(e.what(), password)).c_str());
        status = 2;
    } catch (const std::exception& e) {
        bar.end();
        std::fprintf(stderr, "trevik-import: %s\n", utf8_from_cp1251(db::odbc::scrub_secret(e.what(), password)).c_str());
        status = 3;
    }
    return status;
}
