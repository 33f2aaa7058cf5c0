// The window as the export run sees it: exactly the operations the run needs. The Qt
// window, the console program and the tests each provide one.
//
// Texts are Windows-1251 both ways; each front end converts at its own edge.
#pragma once

#include <string>

// The window's controls the run reads or changes: four edit boxes, the status panel and the
// progress bar.
enum class Control { table, base, Uid, where, Panel1, ProgressBar1 };

class FormView {
public:
    virtual ~FormView() = default;
    virtual std::string Text(Control edit) = 0;                        // an edit box's text
    virtual void SetVisible(Control control, bool visible) = 0;        // shows or hides a control
    virtual void SetPanelTop(int top) = 0;                             // moves the panel to top
    virtual void SetPanelCaption(const std::string& caption) = 0;      // the panel's text
    virtual void Repaint() = 0;                                        // paints the window now
    virtual void SetProgress(int position) = 0;                        // 0..100
    // Whether anyone sees the progress bar: a front end whose bar is never drawn (a console
    // program writing to no terminal) spares the run the count query that scales it.
    virtual bool ShowsProgress() { return true; }
    virtual void MessageBox(const std::string& text, const std::string& caption) = 0;  // OK, no icon
};
