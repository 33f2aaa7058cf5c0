// Finding the database a Data Source text names, before connecting to it: part of the
// database interface the runs need (database.h), implemented in db/source_lookup.cpp.
//
// A name that names nothing (a typo, a file that is not there, no name at all) is told as
// such at once, instead of surfacing later as a refused login or a driver's complaint.
// The lookup follows the choice connect() makes (names_sqlite_file): a text that looks like
// a file is looked for only as a file; any other text is a data source of the ODBC driver
// manager. A full ODBC connection string (it holds '=') is left to the driver to judge.
#pragma once

#include <string>

namespace db {

enum class SourceLookup {
    found,        // an SQLite file that exists, a defined ODBC data source, or a connection string
    none_given,   // the text is empty (or only blanks)
    no_file,      // the text names a file (a path, or an SQLite file name) that is not there
    not_a_file,   // the text names something that is there but is no file (a folder)
    nowhere,      // neither a file nor an ODBC data source of that name
};

// Where source (Windows-1251) leads. Only reads: the file's status and, with the ODBC
// backend, the driver manager's list of data sources (odbc.ini), where a data source named
// Default would take any name, so that then every name counts as found.
SourceLookup look_up_source(const std::string& source);

}  // namespace db
