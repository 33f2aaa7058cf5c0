// Answers message boxes for the tests (see box_answerer.h).

#include "box_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QTimer>

// Filters the whole application's events, so a box opened deep inside a blocking call is caught
// without a pointer to it; the QApplication must outlive this object.
BoxAnswerer::BoxAnswerer() { qApp->installEventFilter(this); }

BoxAnswerer::~BoxAnswerer() { qApp->removeEventFilter(this); }

bool BoxAnswerer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                          box->windowModality(), box->textFormat(),
                          box->parentWidget() != nullptr});
            if (on_show) on_show();
            // Clicking here would come before the box's loop runs; with the box as context, the
            // call is dropped if the box dies first.
            QTimer::singleShot(0, box, [box] {
                if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
            });
        }
    }
    // The base returns false, so the box still gets its show event.
    return QObject::eventFilter(watched, event);
}

QString BoxAnswerer::summary() const {
    QString out;
    for (const ShownBox& b : boxes)
        out += QStringLiteral("[%1] %2 (icon %3)\n").arg(b.caption, b.text).arg(int(b.icon));
    return out;
}
