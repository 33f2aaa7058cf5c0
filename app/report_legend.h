// The legend of the export's report: one example of each kind of line the report can
// hold (export_report.h) with what it means, for the front ends' help texts and pages.
//
// It is kept beside the report and checked against the lines ReportLines makes, so that
// a kind of line added there without a word here fails the tests.
#pragma once

#include <string>
#include <vector>

struct ReportLegendEntry {
    const char* line;     // an example line, as the report words it (Windows-1251)
    const char* meaning;  // what it tells a reader of the file (English)
};

// Every kind of report line, in the order the report gives them for a field.
const std::vector<ReportLegendEntry>& ReportLegend();

// The legend as help text (Windows-1251): each example indented by two blanks on a line of
// its own, its meaning below it indented by 24 (help2man's mark of a tagged paragraph),
// lines under 80 characters.
std::string ReportLegendText();
