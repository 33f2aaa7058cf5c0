// The window as the export run sees it: exactly the operations the run needs. The Qt
// window, the console program and the tests each provide one.
//
// Texts are Windows-1251 both ways; each front end converts at its own edge.
#pragma once

#include <string>

enum class Control { table, base, Uid, where, Panel1, ProgressBar1 };

class FormView {
public:
    virtual ~FormView() = default;
    virtual std::string Text(Control edit) = 0;                        // an edit box's text
    virtual void SetVisible(Control control, bool visible) = 0;
    virtual void SetPanelTop(int top) = 0;
    virtual void SetPanelCaption(const std::string& caption) = 0;
    virtual void Repaint() = 0;
    virtual void SetProgress(int position) = 0;                        // 0..100
    virtual void MessageBox(const std::string& text, const std::string& caption) = 0;  // OK, no icon
};
