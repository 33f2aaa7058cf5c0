// The user/password box (see masked_edit.h for what it keeps true).

#include "ui/masked_edit.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QStyle>

#include <algorithm>

MaskedEdit::MaskedEdit(QWidget* parent) : EditBox(parent) {
    setDragEnabled(false);
    connect(this, &QLineEdit::textChanged, this, &MaskedEdit::take_back);
}

QString MaskedEdit::masked(const QString& text) const {
    qsizetype slash = text.indexOf(u'/');
    if (slash < 0) return text;
    QChar bullet(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, this));
    return text.left(slash + 1) + QString(text.size() - slash - 1, bullet);
}

void MaskedEdit::setTyped(const QString& text) {
    typed_ = text;
    shown_ = masked(typed_);
    showing_ = true;
    QLineEdit::setText(shown_);
    showing_ = false;
}

// The line edit has changed the shown text from shown_ to `shown`. The changed span lies
// between the longest common start and end of the two; where the shown characters leave
// that open (a masked character typed next to masks), the cursor, which an edit leaves
// just after what it put in, fixes the end of the span.
void MaskedEdit::take_back(const QString& shown) {
    if (showing_) return;
    qsizetype old_n = shown_.size(), new_n = shown.size(), both = std::min(old_n, new_n);
    qsizetype start = 0;
    while (start < both && shown_[start] == shown[start]) ++start;
    qsizetype end = 0;
    while (end < both && shown_[old_n - 1 - end] == shown[new_n - 1 - end]) ++end;
    end = std::clamp<qsizetype>(new_n - cursorPosition(), 0, end);
    start = std::min(start, both - end);

    typed_ = typed_.left(start) + shown.mid(start, new_n - end - start) + typed_.mid(old_n - end);
    shown_ = masked(typed_);
    // Set even when unchanged: setting the text empties the line edit's undo history, so
    // no shown text of the past can come back as if typed.
    int cursor = cursorPosition();
    showing_ = true;
    QLineEdit::setText(shown_);
    setCursorPosition(cursor);
    showing_ = false;
}

void MaskedEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        event->accept();
        return;
    }
    EditBox::keyPressEvent(event);
}
