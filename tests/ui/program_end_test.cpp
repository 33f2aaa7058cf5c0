// How the program ends: Escape closes the form and the event loop returns; a fatal error
// report asks to end, the caller goes on, and the program ends once control is back in the
// event loop. Each test runs the application's real event loop, which a quit ends.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include "box_answerer.h"
#include "toolkit/codepage.h"
#include "toolkit/toolkit.h"
#include "ui/form1.h"
#include "ui/message_boxes.h"

namespace {

// Runs the event loop with `act` as its first event; gives what exec returned, or -99
// when the loop had not ended after a few seconds.
int run_event_loop(const std::function<void()>& act) {
    QTimer::singleShot(0, qApp, act);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-99); });
    guard.start(5000);
    return QApplication::exec();
}

}  // namespace

class ProgramEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        install_fatal_report();
        qputenv("TREVIK_CONFIG", "/nonexistent/trevik.ini");
    }

    void init() { SysError_clear_end_request(); }

    void escape_ends_the_program() {
        TForm1 form;
        form.show();
        form.activateWindow();  // no window manager may be there to do it
        QVERIFY(QTest::qWaitForWindowActive(&form));
        int rc = run_event_loop([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
        QCOMPARE(rc, 0);
        QVERIFY(!form.isVisible());
    }

    void fatal_report_ends_once_back_in_the_loop() {
        TForm1 form;
        form.show();
        form.activateWindow();  // no window manager may be there to do it
        QVERIFY(QTest::qWaitForWindowActive(&form));
        BoxAnswerer answerer;
        bool went_on = false, open_after_report = false;
        const std::string text = cp1251_from_utf8("Dbf_creat - Неверный тип поля!");
        int rc = run_event_loop([&] {
            SysError(text.c_str(), 4);
            went_on = true;  // the report returned to its caller...
            open_after_report = form.isVisible();  // ...with the program still running
        });
        QCOMPARE(rc, 0);
        QVERIFY(went_on);
        QVERIFY(open_after_report);
        QVERIFY(SysError_end_requested());
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes[0].caption, QStringLiteral("System"));
        QCOMPARE(answerer.boxes[0].text, QStringLiteral("Dbf_creat - Неверный тип поля!"));
        QCOMPARE(answerer.boxes[0].icon, QMessageBox::Critical);
        QVERIFY(!form.isVisible());  // quitting closed the window
    }

    // A press of OK whose table file cannot be put in place: the run copies the rows into a
    // temporary file, the replacement fails and is reported once, with the system's reason,
    // instead of the completion box, and the program ends once the press is over.
    void fatal_report_in_a_run_ends_after_the_click() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open("test.db", &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "CREATE TABLE CLIENTS (NAME VARCHAR2(9)); INSERT INTO CLIENTS VALUES ('x');",
                              nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        QVERIFY(QDir().mkdir(QStringLiteral("CLIENTS.dbf")));  // in the way of the table file

        TForm1 form;
        form.show();
        form.activateWindow();  // no window manager may be there to do it
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.table->setText(QStringLiteral("CLIENTS"));
        form.base->setText(dir.filePath(QStringLiteral("test.db")));
        form.Uid->setTyped(QStringLiteral("u/p"));
        bool click_returned = false;
        connect(form.Button1, &QPushButton::clicked, this, [&] { click_returned = true; });
        BoxAnswerer answerer;
        int rc = run_event_loop([&] { form.Button1->click(); });
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
        QCOMPARE(rc, 0);
        QVERIFY(click_returned);
        QVERIFY(SysError_end_requested());
        QVERIFY2(answerer.boxes.size() == 1, qPrintable(answerer.summary()));
        QCOMPARE(answerer.boxes[0].caption, QStringLiteral("System"));
        QCOMPARE(answerer.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(answerer.boxes[0].text, QStringLiteral("Ошибка замены файла CLIENTS.dbf\n(%1)")
                                             .arg(QString::fromLocal8Bit(std::strerror(EISDIR))));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).join(' ') == QStringLiteral("test.db"));  // no file left behind
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(ProgramEndTest)
#include "program_end_test.moc"
