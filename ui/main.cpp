// trevik: the window that copies one database table into a .dbf file.
//
//   trevik                      opens the form; OK runs the export, Escape ends the program
//   trevik --screenshot FILE    renders the form as it looks at start into FILE (PNG) and
//                               ends; with QT_QPA_PLATFORM=offscreen no display is needed
//
// The export writes its .dbf file into the current folder. A fatal error report ends the
// program once the button press that led to it is over; an exception that reaches this
// level is shown and the program then ends normally.

#include <QApplication>
#include <QStringList>

#include <signal.h>

#include <cstdio>
#include <exception>

#include "app/output_file.h"
#include "toolkit/codepage.h"
#include "ui/form1.h"
#include "ui/message_boxes.h"

int main(int argc, char** argv) {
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
                return 2;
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
