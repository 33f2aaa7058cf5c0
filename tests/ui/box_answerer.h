// Answers the message boxes that come up while it lives and records what each one showed,
// so that a test can press OK and then look at the boxes the press brought up.
//
// It watches the application for a message box being shown, records it then (a box that
// the application closes on its own, as when it quits, is still recorded) and presses the
// box's OK button from the box's own event loop.
#pragma once

#include <QList>
#include <functional>
#include <QMessageBox>
#include <QObject>
#include <QString>

struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality;
    Qt::TextFormat format;
    bool owned;  // has a parent window
};

class BoxAnswerer : public QObject {
    Q_OBJECT
public:
    BoxAnswerer();
    ~BoxAnswerer() override;
    QList<ShownBox> boxes;
    std::function<void()> on_show;  // called as each box comes up, before it is answered
    QString summary() const;  // every box, one per line, for failure messages

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
