// trevik: the window that copies one database table into a .dbf file.
//
//   trevik                      opens the form; OK runs the export, Escape ends the program
//   trevik --screenshot FILE    renders the form as it looks at start into FILE (PNG) and
//                               ends; with QT_QPA_PLATFORM=offscreen no display is needed
//   trevik --help, --version    print and end, before any display is opened
//
// The export writes its .dbf file into the current folder. A fatal error report ends the
// program once the button press that led to it is over; an exception that reaches this
// level is shown and the program then ends normally.

#include <QApplication>
#include <QStringList>

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/output_file.h"
#include "app/report_legend.h"
#include "toolkit/codepage.h"
#include "ui/form1.h"
#include "ui/message_boxes.h"

namespace {

const char* const kHelp =
    "Usage: trevik [--screenshot FILE]\n"
    "  or:  trevik --help | --version\n"
    "\n"
    "Opens the window that copies one database table into TABLE.dbf in the current\n"
    "directory: a dBASE III table whose text is in the DOS Cyrillic code page (CP866).\n"
    "Type the table name, the database (the path of an SQLite database file, or the name\n"
    "of an ODBC data source), the user name and password as one text USER/PASSWORD, and\n"
    "optionally a row condition; then press OK. Enter moves to the next box, Escape ends\n"
    "the program. Every message box of a run is captioned TREVIK; its messages, and what\n"
    "each refusal means, are those of trevik-export, which does the same from the command\n"
    "line (its --help and its page list them).\n"
    "\n"
    "Report box:\n"
    "  After the box \"Таблица выгружена в DBF\" a second box, with the information icon,\n"
    "  lists what the export had to change to fit the values to their fields, a line each,\n"
    "  field by field (fields named as in the file); none comes when nothing was changed.\n"
    "\n"
    "{legend}"
    "\n"
    "Options:\n"
    "  --screenshot FILE     render the window as it looks at start into FILE (PNG) and\n"
    "                        end; with QT_QPA_PLATFORM=offscreen no display is needed\n"
    "  --help                show this text and end\n"
    "  --version             show the program's version and end\n"
    "\n"
    "Exit status:\n"
    "  0   the window was closed (whatever its runs did: each says so in its boxes)\n"
    "  1   --screenshot could not write FILE\n"
    "  64  the command line could not be read (--screenshot without FILE)\n"
    "\n"
    "Environment:\n"
    "  TREVIK_CONFIG         the settings file to read instead of the ones under Files\n"
    "  QT_QPA_PLATFORM       the Qt platform; offscreen renders without a display\n"
    "\n"
    "Files:\n"
    "  trevik.ini            the presets of the database and user/password boxes (keys base\n"
    "                        and uid) and the indexes to build for a table ([index.TABLE]):\n"
    "                        $TREVIK_CONFIG if set, else ./trevik.ini, else\n"
    "                        $XDG_CONFIG_HOME/trevik/trevik.ini (~/.config/trevik/trevik.ini)\n"
    "  TABLE.dbf             the table a run writes, in the folder the program started in\n"
    "\n"
    "Examples:\n"
    "  $ cd /srv/dos/data && trevik\n"
    "  $ TREVIK_CONFIG=$HOME/sales.ini trevik\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before the application object exists, so that they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::string help = kHelp;
            help.replace(help.find("{legend}"), 8, utf8_from_cp1251(ReportLegendText()));
            std::fputs(help.c_str(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("trevik %s\n", TREVIK_VERSION);
            return 0;
        }
    }
    signal(SIGXFSZ, SIG_IGN);  // a file-size limit fails the write, which is reported
    RemoveOutputOnInterrupt();  // SIGTERM during a run leaves no half-built file
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trevik"));
    install_fatal_report();

    try {
        TForm1 Form1;
        QStringList args = QApplication::arguments();
        qsizetype shot = args.indexOf(QStringLiteral("--screenshot"));
        if (shot > 0) {
            if (shot + 1 >= args.size()) {
                std::fprintf(stderr, "trevik: --screenshot needs a file name\n");
                return 64;
            }
            Form1.show();
            if (!Form1.grab().save(args[shot + 1], "PNG")) {
                std::fprintf(stderr, "trevik: cannot write %s\n", qPrintable(args[shot + 1]));
                return 1;
            }
            return 0;
        }
        Form1.show();
        Form1.activateWindow();  // the keys go to the form even where no window manager is
        return QApplication::exec();
    } catch (const std::exception& e) {
        show_exception(QString::fromStdString(utf8_from_cp1251(e.what())));
    } catch (...) {
        show_exception(QString());
    }
    return 0;
}
