// The export run: one press of the OK button, written once for every front end.
//
// The run reads the form through FormView, reaches the database through the session's
// MainConnect and ADO1, and writes the table through the .dbf engine. Database errors
// (db::Error) are not caught here: they end the run where they occur and the front end
// shows their message. Fatal error reports go through SysError and the run goes on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/export_report.h"
#include "app/form_view.h"
#include "app/output_place.h"
#include "app/database.h"
#include "app/source_lookup.h"

// State kept between runs: the connection, and the query objects bound to it.
struct ExportSession {
    db::TADOConnection MainConnect;
    db::TADOQuery ADO1{MainConnect};
    // Alias of the table a run has open while it copies; the run closes it however it ends
    // (CloseLeftOpenTable, which the front ends also call before they exit).
    std::string open_table;
    // Where the table goes and what goes beside it, as the front end asks (the window
    // leaves it as it is: TABLE.dbf here, with the indexes trevik.ini lists for it).
    ExportOutput output;
};

// How a run ended, for the front ends that report it (the console's exit status).
// engine_failed: a fatal error report stopped the run (no table to copy into, a failed
// write, or a file that could not be put in place); the old file is as it was.
// too_many_columns: the table has more columns than a table file holds fields, or its
// fields, each at most as wide as a field can be, make a record longer than a table file
// holds (refused before any file was made).
// no_database: the database box names no SQLite file and no ODBC data source (or nothing).
enum class RunEnd { completed, no_table_name, no_database, bad_user_password, no_such_table, too_many_columns, engine_failed };

struct RunReport {
    RunEnd end = RunEnd::completed;
    long rows = 0;           // rows copied
    long unfit_values = 0;   // numeric values stored as '*', all fields together
    std::vector<FieldReport> fields;  // what the copy changed, field by field
    std::string file;                  // the table file as a person finds it (UTF-8), once named
    std::vector<std::string> indexes;  // the index files built beside it (UTF-8)
    long long bytes = -1;              // the table file's size as this run put it in place
};

// One export run as an object: its stages in the order they run, and the things it makes,
// held as members declared in the one order in which they may be undone.
//
// What the run keeps true about its members (the class's invariant):
//   (1) Members are declared in the order the stages make them, and each one's undoing
//       needs every member declared above it: the run table closes before its temporary
//       files are removed; they are removed by their paths in the output folder (the
//       process's folder is never changed), before the set's lock is let go. So the
//       members are never reordered: destruction runs them backwards, which is the one
//       right cleanup order, on every way out (a stage's stop, a database error).
//   (2) A stage that stops the run sets report().end and returns false; the stages after it
//       are not run, and the members made so far are undone by (1).
// A run that copies into files of its own can keep the same shape: a stage per step, one
// member per thing made, declared in the order their cleanups need.
class ExportRun {
public:
    ExportRun(FormView& form, ExportSession& session);
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;
    ~ExportRun();

    // Checks the boxes, connects (once in the session), makes sure the table exists and
    // counts the rows to copy. False, with the box shown, when the run ends here.
    bool ConnectAndCheck();
    // Reads the columns into the field description, and knows the place of the file and
    // the indexes wanted, each key checked against the fields; nothing is made yet. False
    // after a box or a report.
    bool Describe();
    // Takes the set's lock in the output folder, removes what killed runs left there, makes
    // the temporary table file and opens it as the current table. False after a report;
    // nothing is left of a file that was begun.
    bool Create();
    // Copies every selected row into the open table, the progress bar scaled to the count.
    // False after a reported write failure (the rows copied so far stay counted).
    bool Copy();
    // Closes the table with its header and builds the members beside it under temporary
    // names: the indexes from the temporary table, stamped for it, and the code-page file.
    // False after a report; the old set is untouched.
    bool Index();
    // Checks the temporary table against what was written, flushes every member and puts
    // the set in place, the table last (output_set.h), then shows the completion box.
    // False after a report; the old set is then as it was unless a move was done.
    bool Commit();
    // All stages in their order, stopping at the first that stops the run.
    RunReport Run();
    // How the run has gone so far.
    const RunReport& report() const { return report_; }

private:
    struct Owned;  // the members (1), in their order; defined with the stages
    FormView& form_;
    ExportSession& session_;
    RunReport report_;
    std::unique_ptr<Owned> owned_;
};

// The export run of one press of the OK button: ExportRun's stages in order, as the window
// and the console both run it. Database errors (db::Error) come out of it uncaught.
RunReport Button1Click(FormView& form, ExportSession& session);

// The progress position for copied rows out of the total counted: 0 when nothing was
// counted, never above 100 when more rows come than were counted.
int ProgressPosition(long copied, long total);

// Closes the table a failed run left open, which writes its header; nothing when none is.
void CloseLeftOpenTable(ExportSession& session);

// The message the run shows when the database box leads nowhere (found is not found),
// with the name as typed.
std::string MissingDatabaseMessage(db::SourceLookup found, const std::string& base);

// The message the run shows when the database has no table of the typed name, with it.
std::string NoSuchTableMessage(const std::string& table);
// The same, told with why it may be so when the driver may have taken the name as other
// characters (db::TADOQuery::MayGarbleName).
std::string NoSuchTableMessage(const std::string& table, bool garbled);

// The message the run shows when a table has more columns than a table file holds.
std::string TooManyColumnsMessage(int columns);
// The message the run shows when a record of the table's fields would take more bytes
// than a table file's record holds.
std::string RecordTooLongMessage(long bytes);

// The lines the front ends show after the completion message, one for each thing the copy
// changed (Windows-1251; see export_report.h); none when it changed nothing.
std::vector<std::string> ReportLines(const RunReport& report);
