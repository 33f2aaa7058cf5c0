// A form view that records what the export run does to the window, for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/form_view.h"

// Stands in for the window behind FormView. Edit box texts are answered from a map that the test
// fills beforehand; what the code under test does to the window is kept both as state or value
// lists and as lines of one shared log, so a test can check the result as well as the order of
// steps. Reading a box adds no line to the log.
class RecordingView : public FormView {
public:
    std::map<Control, std::string> texts;   // the edit boxes
    std::vector<std::string> events;        // every call, in order
    std::vector<std::string> messages;      // message box texts
    std::vector<int> progress;              // positions set
    std::map<Control, bool> visible;        // current visibility
    std::string caption = "Panel1";
    int top = 200;

    // operator[] inserts an empty string for a box the test never filled, so such a box reads as
    // empty.
    std::string Text(Control edit) override { return texts[edit]; }
    void SetVisible(Control c, bool v) override {
        visible[c] = v;
        events.push_back(std::string(v ? "show " : "hide ") + name(c));
    }
    void SetPanelTop(int t) override {
        top = t;
        events.push_back("top " + std::to_string(t));
    }
    void SetPanelCaption(const std::string& c) override {
        caption = c;
        events.push_back("caption " + c);
    }
    void Repaint() override { events.push_back("repaint"); }
    void SetProgress(int p) override {
        progress.push_back(p);
        events.push_back("progress " + std::to_string(p));
    }
    void MessageBox(const std::string& text, const std::string& box_caption) override {
        messages.push_back(text);
        events.push_back("message " + text + " | " + box_caption);
    }

    static const char* name(Control c) {
        switch (c) {
        case Control::table: return "table";
        case Control::base: return "base";
        case Control::Uid: return "Uid";
        case Control::where: return "where";
        case Control::Panel1: return "Panel1";
        case Control::ProgressBar1: return "ProgressBar1";
        }
        // Reached by a Control without a case above; its event would read "show ?".
        return "?";
    }
};
