// An edit box of the form (see edit_box.h).

#include "ui/edit_box.h"

#include <QFocusEvent>

void EditBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);  // selects all when the focus came by Tab or Enter
    if (!auto_select_) deselect();
}
