// The window's message boxes (see message_boxes.h).

#include "ui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>

#include "toolkit/codepage.h"
#include "toolkit/toolkit.h"

namespace {

// No owner window: the box is its own top-level window and blocks the whole application
// while it waits, as the run expects of a box shown from inside the button press.
void show_box(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);  // a database message may hold '<' and '&'
    box.exec();
}

}  // namespace

void show_run_box(const QString& text, const QString& caption) {
    show_box(QMessageBox::NoIcon, caption, text);
}

void show_run_report(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    show_box(QMessageBox::Information, QStringLiteral("TREVIK"), QString::fromStdString(utf8_from_cp1251(text)));
}

void show_exception(const QString& message) {
    show_box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), message);
}

void show_fatal_report(const char* text, int code) {
    QApplication::beep();
    QString shown = QString::fromStdString(utf8_from_cp1251(SysError_shown_text(text, code)));
    if (const char* reason = SysError_reason()) shown += QStringLiteral("\n(%1)").arg(QString::fromLocal8Bit(reason));
    show_box(QMessageBox::Critical, QStringLiteral("System"), shown);
}

void request_end() {
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void install_fatal_report() {
    SysError_set_display(show_fatal_report);
    SysError_set_end_request(request_end);
}
