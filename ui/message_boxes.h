// The window's message boxes: the export run's boxes, the exception display at the window's
// handler boundary, and the fatal error report's box with its request to end.
//
// Every box is modal, has no owner window and a single OK button; each function returns
// once the user has dismissed its box. Texts are UTF-8 here: callers convert what the run
// and the engines hand over (Windows-1251) at their own edge.
#pragma once

#include <QString>

#include <string>
#include <vector>

// A box of the export run: the caption and text it gives, no icon.
void show_run_box(const QString& text, const QString& caption);

// The report of a completed run (lines in Windows-1251, see app/export_report.h): one box
// captioned "TREVIK" with the information icon, a line for each item; nothing when there
// are no lines.
void show_run_report(const std::vector<std::string>& lines);

// What an exception shows when it reaches the window's handler boundary: its message under
// the application's name, with the error icon. An empty message is allowed (anything thrown
// that was not an exception object).
void show_exception(const QString& message);

// The fatal error report as the window shows it (a SysError_display): the error beep, then
// a box captioned "System" with the error icon and the report's shown text.
void show_fatal_report(const char* text, int code);

// The fatal error report's request to end (a SysError_end_request): queued, so the caller
// and the button press that led to it run to their end, and the application quits once
// control is back in the event loop.
void request_end();

// Makes the two above the fatal error report's display and end request.
void install_fatal_report();
