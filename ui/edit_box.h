// An edit box of the form: a line edit whose text is selected when the focus moves into it
// from the keyboard, unless the box is told not to (the table-name box keeps its cursor).
#pragma once

#include <QLineEdit>

class EditBox : public QLineEdit {
public:
    explicit EditBox(QWidget* parent = nullptr) : QLineEdit(parent) {}
    void setAutoSelect(bool on) { auto_select_ = on; }
    bool autoSelect() const { return auto_select_; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    bool auto_select_ = true;
};
