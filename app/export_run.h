// The export run: one press of the OK button, written once for every front end.
//
// The run reads the form through FormView, reaches the database through the session's
// MainConnect and ADO1, and writes the table through the .dbf engine. Database errors
// (db::Error) are not caught here: they end the run where they occur and the front end
// shows their message. Fatal error reports go through SysError and the run goes on.
#pragma once

#include <string>

#include "app/form_view.h"
#include "db/database.h"

// State kept between runs: the connection, and the query objects bound to it.
struct ExportSession {
    db::TADOConnection MainConnect;
    db::TADOQuery ADO1{MainConnect};
    db::TADOQuery ADO2{MainConnect};  // takes no part in the run
};

// How a run ended, for the front ends that report it (the console's exit status).
enum class RunEnd { completed, no_table_name, bad_user_password, no_such_table };

struct RunReport {
    RunEnd end = RunEnd::completed;
    long rows = 0;           // rows copied
    long unfit_values = 0;   // numeric values too long for their field, stored as '*'
};

RunReport Button1Click(FormView& form, ExportSession& session);
