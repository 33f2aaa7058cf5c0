// The main window: its designed look at start, its key handling, and the export run as the
// window shows it (boxes, panel, progress bar, the file made).

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include "app/export_run.h"
#include "box_answerer.h"
#include "toolkit/codepage.h"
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

// The test database: one table with text and numbers (one of them null), one whose
// numbers do not all fit their declared precision, one with no rows.
const char* const kDatabase = R"sql(
    CREATE TABLE CLIENTS (NAME VARCHAR2(20), SUM NUMBER(8,2));
    INSERT INTO CLIENTS VALUES ('Иванов', 12.5), ('Петров', NULL), ('Сидоров', 3);
    CREATE TABLE SMALL (N NUMBER(3));
    INSERT INTO SMALL VALUES (5), (12345), (-999);
    CREATE TABLE EMPTYT (NAME VARCHAR2(5));
)sql";

QString make_database(const QString& path) {
    sqlite3* db = nullptr;
    QByteArray name = QFile::encodeName(path);
    if (sqlite3_open(name.constData(), &db) != SQLITE_OK) return QStringLiteral("cannot open");
    char* error = nullptr;
    int rc = sqlite3_exec(db, kDatabase, nullptr, nullptr, &error);
    QString message = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    return rc == SQLITE_OK ? QString() : message;
}

// The record count of a .dbf file (bytes 4 to 7 of its header, low byte first), or -1.
long dbf_records(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    QByteArray head = file.read(8);
    if (head.size() < 8) return -1;
    long n = 0;
    for (int i = 7; i >= 4; --i) n = n * 256 + static_cast<unsigned char>(head[i]);
    return n;
}

struct Input {
    QString table, base, uid, where;
};

void fill(TForm1& form, const Input& in) {
    form.table->setText(in.table);
    form.base->setText(in.base);
    form.Uid->setTyped(in.uid);
    form.where->setText(in.where);
}

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString db_;  // the test database

    void clear_files() {
        for (const QString& f : QDir(dir_.path()).entryList({QStringLiteral("*.dbf")}, QDir::Files))
            QFile::remove(dir_.filePath(f));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir::setCurrent(dir_.path()));
        qputenv("TREVIK_CONFIG", QFile::encodeName(dir_.filePath(QStringLiteral("none.ini"))));
        db_ = dir_.filePath(QStringLiteral("test.db"));
        QCOMPARE(make_database(db_), QString());
    }

    void init() { clear_files(); }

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
            // Placed as designed, and its whole text inside: a substitute font is narrowed
            // until it fits, so no caption runs into the box beside or below it.
            QCOMPARE(label->geometry(), d.at);
            QFontMetrics m(label->font());
            QVERIFY2(m.horizontalAdvance(label->text()) <= label->width() && m.height() <= label->height(),
                     qPrintable(QStringLiteral("%1 needs %2 x %3").arg(d.name).arg(m.horizontalAdvance(label->text()))
                                    .arg(m.height())));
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
            QVERIFY2(QFontMetrics(w->font()).horizontalAdvance(d.text) <= w->width(), d.name);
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
        form.activateWindow();  // no window manager may be there to do it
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

    void presets_fill_the_boxes() {
        const QString ini = dir_.filePath(QStringLiteral("presets.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[trevik]\nbase = demo.db\nuid = \xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd/s3cret\nwidths = precision\n");
        file.close();
        qputenv("TREVIK_CONFIG", QFile::encodeName(ini));
        TForm1 form;
        qputenv("TREVIK_CONFIG", QFile::encodeName(dir_.filePath(QStringLiteral("none.ini"))));
        QVERIFY(form.session().output.precision_widths);  // the window's runs lay numbers out so
        QVERIFY(!TForm1().session().output.precision_widths);
        QCOMPARE(form.base->text(), QStringLiteral("demo.db"));
        QCOMPARE(form.Uid->typed(), QStringLiteral("иван/s3cret"));
        QCOMPARE(form.Text(Control::Uid), cp1251_from_utf8("иван/s3cret"));
        QVERIFY(form.Uid->text().startsWith(QStringLiteral("иван/")));
        QVERIFY(!form.Uid->text().contains(QStringLiteral("s3cret")));
    }

    // That closing the form ends the program is program_end_test's.
    void escape_closes() {
        TForm1 form;
        form.show();
        form.activateWindow();  // no window manager may be there to do it
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.where->setFocus();
        form.where->setText(QStringLiteral("kept"));
        QTest::keyClick(form.where, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.where->text(), QStringLiteral("kept"));
    }

    // Each early stop: its one box, and the panel as the stop leaves it; no file is made.
    void run_stops_on_bad_input() {
        const struct Case {
            const char* why;
            Input in;
            QString text;
            bool panel_shown;
            QString panel_caption;
        } cases[] = {
            {"no table name", {QString(), db_, QStringLiteral("u/p"), QString()},
             QStringLiteral("Не задано имя таблицы !"), false, QStringLiteral("Panel1")},
            {"a table name of zeros and points is none", {QStringLiteral(" 0.0 "), db_, QStringLiteral("u/p"), QString()},
             QStringLiteral("Не задано имя таблицы !"), false, QStringLiteral("Panel1")},
            {"a database file that is not there, with no user/password typed",
             {QStringLiteral("CLIENTS"), QStringLiteral("nosuch.db"), QString(), QString()},
             QStringLiteral("Нет файла базы данных: nosuch.db"), true, QStringLiteral("Соединение с ORACLE")},
            {"no '/' in the user/password text", {QStringLiteral("CLIENTS"), db_, QStringLiteral("scott"), QString()},
             QStringLiteral("Неверное имя пользователя и пароль"), true, QStringLiteral("Соединение с ORACLE")},
            {"only a trailing '/'", {QStringLiteral("CLIENTS"), db_, QStringLiteral("scott/"), QString()},
             QStringLiteral("Неверное имя пользователя и пароль"), true, QStringLiteral("Соединение с ORACLE")},
            {"no such table", {QStringLiteral("NOPE"), db_, QStringLiteral("u/p"), QString()},
             QStringLiteral("Нет таблицы с указанным именем: NOPE"), true, QStringLiteral("Открытие таблицы")},
            {"a leading blank is part of the name", {QStringLiteral(" CLIENTS"), db_, QStringLiteral("u/p"), QString()},
             QStringLiteral("Нет таблицы с указанным именем:  CLIENTS"), true, QStringLiteral("Открытие таблицы")},
        };
        for (const Case& c : cases) {
            TForm1 form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            fill(form, c.in);
            BoxAnswerer answerer;
            form.Button1->click();
            QVERIFY2(answerer.boxes.size() == 1, qPrintable(c.why + (": " + answerer.summary())));
            const ShownBox& box = answerer.boxes.front();
            QVERIFY2(box.caption == QStringLiteral("TREVIK"), c.why);
            QVERIFY2(box.text == c.text, qPrintable(c.why + (": " + box.text)));
            QVERIFY2(box.icon == QMessageBox::NoIcon && box.buttons == QMessageBox::Ok, c.why);
            QVERIFY2(box.modality == Qt::ApplicationModal, c.why);
            QVERIFY2(form.Panel1->isVisible() == c.panel_shown, c.why);
            QVERIFY2(form.Panel1->text() == c.panel_caption, c.why);
            if (c.panel_shown) QVERIFY2(form.Panel1->y() == 98, c.why);
            QVERIFY2(!form.ProgressBar1->isVisible(), c.why);
            QVERIFY2(QDir(dir_.path()).entryList({QStringLiteral("*.dbf")}).isEmpty(), c.why);
        }
    }

    // A whole export: the boxes' texts cross to the run in Windows-1251 (a Cyrillic
    // condition selects), the completion box comes while the bar still shows the last
    // row's position, and then bar and panel are hidden and the file holds the rows.
    void full_export() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const struct Case {
            Input in;
            const char* file;
            long rows;
            int last_position;  // of the bar when the completion box comes: full, the copy done
        } cases[] = {
            {{QStringLiteral("clients"), db_, QStringLiteral("user/pw"), QString()}, "clients.dbf", 3, 100},
            {{QStringLiteral("CLIENTS"), db_, QStringLiteral("user/pw"), QStringLiteral("NAME <> 'Петров'")},
             "CLIENTS.dbf", 2, 100},
            {{QStringLiteral("EMPTYT"), db_, QStringLiteral("user/pw"), QStringLiteral("0")}, "EMPTYT.dbf", 0, 100},
        };
        for (const Case& c : cases) {
            fill(form, c.in);
            BoxAnswerer answerer;
            bool bar_shown = false, panel_shown = true;
            int position = -1;
            answerer.on_show = [&] {
                bar_shown = form.ProgressBar1->isVisible();
                panel_shown = form.Panel1->isVisible();
                position = form.ProgressBar1->value();
            };
            form.Button1->click();
            QVERIFY2(answerer.boxes.size() == 1, qPrintable(answerer.summary()));
            QCOMPARE(answerer.boxes[0].caption, QStringLiteral("TREVIK"));
            QCOMPARE(answerer.boxes[0].text, QStringLiteral("Таблица выгружена в DBF"));
            QCOMPARE(answerer.boxes[0].icon, QMessageBox::NoIcon);
            QVERIFY(bar_shown);
            QVERIFY(!panel_shown);
            QCOMPARE(position, c.last_position);
            QVERIFY(!form.ProgressBar1->isVisible());
            QVERIFY(!form.Panel1->isVisible());
            QCOMPARE(dbf_records(dir_.filePath(QLatin1String(c.file))), c.rows);
        }
        // The name went into the file in the DOS code page.
        QByteArray data = [&] {
            QFile f(dir_.filePath(QStringLiteral("clients.dbf")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(data.contains(QByteArray::fromStdString(cp866_from_utf8("Иванов"))));
    }

    // The report of what the export changed comes after the completion box, in one box
    // with the information icon.
    void the_report_comes_in_a_second_box() {
        TForm1 form;
        fill(form, {QStringLiteral("SMALL"), db_, QStringLiteral("u/p"), QString()});
        BoxAnswerer answerer;
        form.Button1->click();
        QVERIFY2(answerer.boxes.size() == 2, qPrintable(answerer.summary()));
        QCOMPARE(answerer.boxes[0].text, QStringLiteral("Таблица выгружена в DBF"));
        // 12345, more than NUMBER(3) holds (-999 has its sign's place)
        QVERIFY2(answerer.boxes[1].text.startsWith(QStringLiteral("N: ")), qPrintable(answerer.summary()));
        QVERIFY(answerer.boxes[1].text.endsWith(QStringLiteral(": 1")));
        QCOMPARE(answerer.boxes[1].caption, QStringLiteral("TREVIK"));
        QCOMPARE(answerer.boxes[1].icon, QMessageBox::Information);
    }

    // A database error ends the press in the exception display with the database's own
    // message; what the run had shown stays. The next press works.
    void database_error_in_an_error_box() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        fill(form, {QStringLiteral("CLIENTS"), db_, QStringLiteral("u/p"), QStringLiteral("NOSUCHCOLUMN = 1")});
        {
            BoxAnswerer answerer;
            form.Button1->click();
            QVERIFY2(answerer.boxes.size() == 1, qPrintable(answerer.summary()));
            const ShownBox& box = answerer.boxes.front();
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.caption, QGuiApplication::applicationDisplayName());
            QVERIFY2(box.text.contains(QStringLiteral("NOSUCHCOLUMN"), Qt::CaseInsensitive), qPrintable(box.text));
            QCOMPARE(box.buttons, QMessageBox::Ok);
        }
        QVERIFY(form.Panel1->isVisible());
        QCOMPARE(form.Panel1->text(), QStringLiteral("Открытие таблицы"));

        form.where->clear();
        BoxAnswerer answerer;
        form.Button1->click();
        QVERIFY2(answerer.boxes.size() == 1, qPrintable(answerer.summary()));
        QCOMPARE(answerer.boxes[0].text, QStringLiteral("Таблица выгружена в DBF"));
    }

    // The first connection stays for the life of the form, whatever the boxes say later.
    void the_connection_is_made_once() {
        TForm1 form;
        fill(form, {QStringLiteral("EMPTYT"), db_, QStringLiteral("u/p"), QString()});
        {
            BoxAnswerer answerer;
            form.Button1->click();
            QCOMPARE(answerer.boxes.size(), 1);
        }
        form.base->setText(dir_.filePath(QStringLiteral("missing.db")));
        form.Uid->setTyped(QStringLiteral("other/x"));
        BoxAnswerer answerer;
        form.Button1->click();
        QVERIFY2(answerer.boxes.size() == 1, qPrintable(answerer.summary()));
        QCOMPARE(answerer.boxes[0].text, QStringLiteral("Таблица выгружена в DBF"));
    }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
