// The main window: the form TForm1 with its controls as designed, the view of it that the
// export run works through, and the handlers of its button and keys.
//
// The form is one front end of the export run: OK calls Button1Click with this form as its
// FormView and the session the form keeps for the life of the process (so the connection
// made by the first run is reused by every later one).
//   (1) The run is synchronous on the interface thread. Nothing here processes events
//       while it works; the run shows its state through Repaint and SetProgress, which
//       paint at once. Only the modal boxes it asks for wait for the user.
//   (2) No exception leaves a handler of the form: the click handler shows db::Error and
//       every other exception in the exception display (an object that is not an exception
//       with an empty message), and the press ends there.
//   (3) Texts crossing FormView are Windows-1251; the controls hold Unicode.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "app/export_run.h"
#include "app/form_view.h"
#include "ui/edit_box.h"
#include "ui/masked_edit.h"

class TForm1 : public QWidget, public FormView {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, by their designed names.
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    EditBox* table;
    EditBox* base;
    MaskedEdit* Uid;
    QPushButton* Button1;
    EditBox* where;
    QLabel* Panel1;
    QProgressBar* ProgressBar1;

    ExportSession& session() { return session_; }

    // The form's designed outer rectangle (frame included) and colours.
    static const QRect outer_rect;
    static const QColor clMoneyGreen;
    static const QColor clAqua;

    // The form's font: "MS Sans Serif" where installed, else the system's sans serif, at a
    // character height of `pixels` (11 for the form's 8 point font). A substitute family is
    // narrowed (condensed, or stretched) as little as makes every caption fit the room the
    // form gives it, since the designed sizes are those of the designed font's texts.
    static QFont form_font(int pixels, bool bold = false);

    // FormView: what the export run sees of the form.
    std::string Text(Control control) override;
    void SetVisible(Control control, bool visible) override;
    void SetPanelTop(int top) override;
    void SetPanelCaption(const std::string& caption) override;
    void Repaint() override;
    void SetProgress(int position) override;
    void MessageBox(const std::string& text, const std::string& caption) override;

    // The handlers.
    void Button1Click();
    void FormKeyDown(QKeyEvent* event, bool* consumed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* control(Control which) const;
    void place_outer_rect();

    ExportSession session_;
    bool frame_known_ = false;
};
