// The user/password box: one text "user/password" whose password part is shown masked.
//
// The box keeps two texts of the same length: the text as typed, which is what typed()
// gives and what the export run reads, and the text the line edit shows, which is the
// typed text with every character after the first '/' replaced by the style's password
// character. Because the lengths agree, a cursor or selection position means the same in
// both, and each change the line edit makes to the shown text is taken back into the typed
// text as the replacement of the span it changed.
//   (1) After every change, text() == masked(typed()).
//   (2) The typed text leaves the box only through typed(): copy and cut give the shown
//       text. Undo and redo are never available (they would bring back shown masks as if
//       typed): every change empties the line edit's history, and their keys do nothing.
//   (3) Edits are contiguous (typing, deleting, pasting over a selection); drag and drop
//       inside the box, the one edit made of two separate changes, is off.
#pragma once

#include <QString>

#include "ui/edit_box.h"

class MaskedEdit : public EditBox {
public:
    explicit MaskedEdit(QWidget* parent = nullptr);

    QString typed() const { return typed_; }
    void setTyped(const QString& text);
    QString masked(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void take_back(const QString& shown);

    QString typed_;
    QString shown_;  // what this box last put on show: masked(typed_)
    bool showing_ = false;
};
