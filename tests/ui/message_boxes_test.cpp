// The window's boxes as the user sees them: caption, text, icon, the one OK button, modal
// and without an owner window.

#include <QApplication>
#include <QTest>

#include "box_answerer.h"
#include "toolkit/codepage.h"
#include "ui/message_boxes.h"

// Opens the program's message boxes one after another and compares what appeared with a table of
// captions, texts and icons. A modal box holds up its caller, so a BoxAnswerer is in place
// beforehand to press OK and keep a record, which is checked once the call returns. What the boxes
// have in common, such as the button and the missing owner, is checked outside the table.
class MessageBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void each_box_as_shown() {
        // The rows for show_exception pass no caption and expect this name as theirs.
        QApplication::setApplicationName(QStringLiteral("trevik"));
        // Kept in a local that outlives the table, since a row captures it by reference and passes
        // on its c_str().
        const std::string engine_text = cp1251_from_utf8("Dbf_creat - Неверный тип поля!");
        struct Case {
            const char* why;
            std::function<void()> show;
            QString caption, text;
            QMessageBox::Icon icon;
        } cases[] = {
            {"a box of the run",
             [] { show_run_box(QStringLiteral("Таблица выгружена в DBF"), QStringLiteral("TREVIK")); },
             QStringLiteral("TREVIK"), QStringLiteral("Таблица выгружена в DBF"), QMessageBox::NoIcon},
            {"an exception's message, shown as plain text",
             [] { show_exception(QStringLiteral("near \"<b>\": syntax error")); },
             QStringLiteral("trevik"), QStringLiteral("near \"<b>\": syntax error"), QMessageBox::Critical},
            {"something thrown that is not an exception", [] { show_exception(QString()); },
             QStringLiteral("trevik"), QString(), QMessageBox::Critical},
            {"a fatal report shows its text from Windows-1251",
             [&engine_text] { show_fatal_report(engine_text.c_str(), 4); },
             QStringLiteral("System"), QStringLiteral("Dbf_creat - Неверный тип поля!"),
             QMessageBox::Critical},
            {"out of memory shows no caller text", [] { show_fatal_report("Sort_init:", 8); },
             QStringLiteral("System"), QStringLiteral("Out of memory"), QMessageBox::Critical},
        };
        for (const Case& c : cases) {
            // A new one for each row, so its list holds the boxes of that row alone.
            BoxAnswerer answerer;
            c.show();  // returns only once the answerer has pressed OK
            // Rules out both a missing box and a second one, and must come before front(), which
            // needs a list that is not empty.
            QVERIFY2(answerer.boxes.size() == 1, c.why);
            const ShownBox& box = answerer.boxes.front();
            QVERIFY2(box.caption == c.caption, c.why);
            QVERIFY2(box.text == c.text, c.why);
            QVERIFY2(box.icon == c.icon, c.why);
            QVERIFY2(box.buttons == QMessageBox::Ok, c.why);
            QVERIFY2(box.modality == Qt::ApplicationModal, c.why);
            QVERIFY2(!box.owned, c.why);
            QVERIFY2(box.format == Qt::PlainText, c.why);  // '<b>' is shown, not obeyed
        }
    }
};

QTEST_MAIN(MessageBoxesTest)
#include "message_boxes_test.moc"
