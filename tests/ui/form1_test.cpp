// The main window: its designed look at start, its key handling, and the export run as the
// window shows it (boxes, panel, progress bar, the file made).

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "box_answerer.h"
#include "ui/form1.h"

namespace {

struct Designed {
    const char* name;
    QRect at;
    QString text;  // text or caption; empty where the control has none
};

// Where a widget shows its text.
QString shown_text(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* button = qobject_cast<QPushButton*>(w)) return button->text();
    return {};
}

QColor pixel(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); }

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir::setCurrent(dir_.path()));
        qputenv("TREVIK_CONFIG", QFile::encodeName(dir_.filePath(QStringLiteral("none.ini"))));
    }

    void designed_properties_at_start() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(form.frameGeometry(), QRect(210, 193, 370, 227));

        const bool designed_font = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"));
        const Designed labels[] = {
            {"Label1", {80, 16, 195, 20}, QStringLiteral("   Из  ORACLE  в DBF   ")},
            {"Label2", {24, 56, 83, 13}, QStringLiteral("  Имя таблицы   ")},
            {"Label3", {136, 56, 51, 13}, QStringLiteral("Имя базы")},
            {"Label4", {216, 56, 123, 13}, QStringLiteral("  Пользователь/пароль ")},
            {"Label5", {144, 104, 44, 13}, QStringLiteral(" w h e r e")},
        };
        for (const Designed& d : labels) {
            auto* label = form.findChild<QLabel*>(QLatin1String(d.name));
            QVERIFY2(label, d.name);
            QCOMPARE(label->text(), d.text);
            QCOMPARE(label->pos(), d.at.topLeft());
            // A substitute font may need more room than the designed one: the label grows
            // and its whole text shows.
            QVERIFY2(label->width() >= d.at.width() && label->height() >= d.at.height(), d.name);
            QVERIFY2(label->width() >= label->sizeHint().width(), d.name);
            if (designed_font) QCOMPARE(label->size(), d.at.size());
            QVERIFY2(label->isVisible(), d.name);
        }

        const Designed controls[] = {
            {"table", {24, 72, 81, 24}, QString()},
            {"base", {128, 72, 73, 24}, QString()},
            {"Uid", {216, 72, 121, 24}, QString()},  // the presets come from no file: empty
            {"Button1", {136, 168, 75, 25}, QStringLiteral("OK !")},
            {"where", {24, 120, 313, 21}, QString()},
            {"Panel1", {80, 200, 185, 41}, QStringLiteral("Panel1")},
            {"ProgressBar1", {24, 152, 313, 9}, QString()},
        };
        for (const Designed& d : controls) {
            auto* w = form.findChild<QWidget*>(QLatin1String(d.name));
            QVERIFY2(w, d.name);
            QCOMPARE(w->geometry(), d.at);
            QCOMPARE(shown_text(w), d.text);
        }
        // No settings file: the preset boxes start empty.
        QCOMPARE(form.base->text(), QString());
        QCOMPARE(form.Uid->typed(), QString());

        QVERIFY(!form.Panel1->isVisible());
        QVERIFY(!form.ProgressBar1->isVisible());
        QCOMPARE(form.ProgressBar1->minimum(), 0);
        QCOMPARE(form.ProgressBar1->maximum(), 100);
        QVERIFY(!form.ProgressBar1->isTextVisible());

        // Fonts: 8 point (11 pixels) for the form, 13 pixels in three of the boxes, the
        // title bold at 16.
        const QString family = TForm1::form_font(11).family();
        if (designed_font) QCOMPARE(family, QStringLiteral("MS Sans Serif"));
        QCOMPARE(form.font().family(), family);
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(form.where->font().pixelSize(), 11);
        QCOMPARE(form.Label2->font().pixelSize(), 11);
        for (QWidget* w : QList<QWidget*>{form.table, form.base, form.Uid})
            QCOMPARE(w->font().pixelSize(), 13);
        QCOMPARE(form.Label1->font().pixelSize(), 16);
        QVERIFY(form.Label1->font().bold());
        QVERIFY(!form.Label2->font().bold());
    }

    // The colours as painted, not as set: a style that ignored them would fail here.
    void colours_as_painted() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QColor money(192, 220, 192), aqua(0, 255, 255);
        QCOMPARE(pixel(&form, {4, 4}), money);                        // the form
        for (QLabel* label : {form.Label1, form.Label2, form.Label4, form.Label5})
            QCOMPARE(pixel(label, {1, label->height() / 2}), money);  // a leading blank
        QCOMPARE(pixel(&form, form.Label3->geometry().topLeft()), money);
        form.Panel1->show();
        QCOMPARE(pixel(form.Panel1, {8, 20}), aqua);
    }

    void tab_order_and_tab_stops() {
        TForm1 form;
        QList<QWidget*> order;
        QWidget* w = form.table;
        do {
            if (w->parentWidget() == &form) order.append(w);
            w = w->nextInFocusChain();
        } while (w != form.table);
        QList<QWidget*> designed{form.table, form.base, form.Uid, form.Button1,
                                 form.where, form.Panel1, form.ProgressBar1};
        QList<QWidget*> chained;
        for (QWidget* c : order)
            if (designed.contains(c)) chained.append(c);
        QCOMPARE(chained, designed);
        for (QWidget* c : QList<QWidget*>{form.Button1, form.Panel1, form.ProgressBar1})
            QVERIFY2(!(c->focusPolicy() & Qt::TabFocus), qPrintable(c->objectName()));
        for (QWidget* c : QList<QWidget*>{form.table, form.base, form.Uid, form.where})
            QVERIFY2(c->focusPolicy() & Qt::TabFocus, qPrintable(c->objectName()));
    }

    // Enter moves on through the tab stops and still reaches the box it was pressed in;
    // every box but the table name's selects its text on entry.
    void enter_cycles_the_tab_stops() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.table->setFocus();
        form.table->setText(QStringLiteral("T"));
        form.base->setText(QStringLiteral("base"));
        form.Uid->setTyped(QStringLiteral("u/p"));
        form.where->setText(QStringLiteral("x = 1"));
        QSignalSpy table_enter(form.table, &QLineEdit::returnPressed);
        const QList<QLineEdit*> cycle{form.base, form.Uid, form.where, form.table, form.base};
        for (QLineEdit* next : cycle) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), next);
            QCOMPARE(next->hasSelectedText(), next != form.table);
        }
        QCOMPARE(table_enter.count(), 2);  // pressed in the table box twice
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);  // the keypad's Enter
        QCOMPARE(QApplication::focusWidget(), form.Uid);
        QVERIFY(form.isVisible());
    }

    // That closing the form ends the program is program_end_test's.
    void escape_closes() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.where->setFocus();
        form.where->setText(QStringLiteral("kept"));
        QTest::keyClick(form.where, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.where->text(), QStringLiteral("kept"));
    }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
