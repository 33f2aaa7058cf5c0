// The export run: one press of the OK button, written once for every front end.
//
// The run reads the form through FormView, reaches the database through the session's
// MainConnect and ADO1, and writes the table through the .dbf engine. Database errors
// (db::Error) are not caught here: they end the run where they occur and the front end
// shows their message. Fatal error reports go through SysError and the run goes on.
#pragma once

#include <string>
#include <vector>

#include "app/export_report.h"
#include "app/form_view.h"
#include "app/output_place.h"
#include "db/database.h"
#include "db/source_lookup.h"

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
// too_many_columns: the table has more columns than a table file holds fields (refused
// before any file was made).
// no_database: the database box names no SQLite file and no ODBC data source (or nothing).
enum class RunEnd { completed, no_table_name, no_database, bad_user_password, no_such_table, too_many_columns, engine_failed };

struct RunReport {
    RunEnd end = RunEnd::completed;
    long rows = 0;           // rows copied
    long unfit_values = 0;   // numeric values stored as '*', all fields together
    std::vector<FieldReport> fields;  // what the copy changed, field by field
    std::string file;                  // the table file as a person finds it (UTF-8), once named
    std::vector<std::string> indexes;  // the index files built beside it (UTF-8)
};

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

// The message the run shows when a table has more columns than a table file holds.
std::string TooManyColumnsMessage(int columns);

// The lines the front ends show after the completion message, one for each thing the copy
// changed (Windows-1251; see export_report.h); none when it changed nothing.
std::vector<std::string> ReportLines(const RunReport& report);
