// The exit statuses of trevik-export and trevik-import, declared once for both: each
// number has one meaning, and a cause both programs meet has the same number in both, so
// that one script reads the two. The help texts and README list them.
#pragma once

enum ExitStatus {
    kDone = 0,             // exported, or imported (the completion message was shown)
    kNoTableName = 1,      // no table name to work on
    kDatabaseError = 2,    // the database reported an error (its message on standard error)
    kFailed = 3,           // export: a fatal report of the engine or the file system; import: any other failure
    kNoDatabase = 4,       // no database of the name given, or none given
    kBadUserPassword = 5,  // the user/password text holds no '/'
    kNoSuchTable = 6,      // the database has no such table
    kTooManyColumns = 7,   // export: more columns, or a longer record, than a table file holds
    kNoOutputFolder = 8,   // export: the folder of --output is not there
    kBadFile = 9,          // import: the file cannot be read as it is
    kTableExists = 10,     // import: a table to create exists already
    kNoFittingColumn = 11, // import: a field has no column that can take its values
    kUsage = 64,           // the command line could not be read
};
