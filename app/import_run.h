// The import run: one table file read back into a database table, the way back from the
// export, in stages as the export runs:
//
//   connect_and_check  the file is opened and checked (a damaged one refused before any
//                      row), the database connected, the table looked up and the mode
//                      checked against it (create: it must not exist; append, replace: it
//                      must, with a column for every field, of a type that takes it);
//   describe           the columns: made from the fields (create), or matched to them;
//   create             the transaction begins; the table is created, or emptied (replace);
//   copy               every record becomes a row, through one prepared insert;
//   commit             the transaction ends, and only now is anything in the database.
//
// Cleanup, whatever stage a failure stops at, in one order, kept as the export run keeps
// its own: the things the run makes are members declared in the order the stages make them
// (the table file, the connection, the transaction), so their destruction undoes them
// backwards, which is the one right order on every way out. The transaction is rolled
// back, and a table this run created on a database that commits a CREATE TABLE by itself
// is dropped; then the connection is closed (an SQLite file the run made is removed);
// then the table file is closed. So a run that does not commit leaves the database as it
// was. An existing table is never dropped or altered.
//
// Refusals of the input raise ImportRefused, with their cause; database errors db::Error;
// damage found in the file while reading ForeignTableError. Texts of all three are
// Windows-1251.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/foreign_table.h"
#include "app/import_value.h"
#include "app/database.h"
#include "app/table_writer.h"

// Why the input was refused, one cause each, so that the program can tell them apart.
enum class ImportRefusal {
    no_table_name,     // no table given, and the file's name gives none
    bad_file,          // the file (or its memo file, or its code page) cannot be read as it is
    table_exists,      // create mode, and the table is already there
    no_such_table,     // append or replace, and the table is not there
    no_fitting_column, // a field has no column of its name, or one that cannot take its values
};

class ImportRefused : public std::runtime_error {
public:
    // text: the message (Windows-1251), naming the file, table, field or column refused.
    ImportRefused(ImportRefusal why, const std::string& text) : std::runtime_error(text), cause(why) {}
    ImportRefusal cause;
};

enum class ImportMode { create, append, replace };

struct ImportOptions {
    std::string file;        // the .dbf file (UTF-8)
    std::string table;       // the table (UTF-8); empty: the file's name without its extension
    ImportMode mode = ImportMode::create;
    std::string encoding;    // the file's code page; empty: header, .cpg, else CP866
    bool salvage = false;    // read the whole records the size holds when it disagrees
    bool with_deleted = false;  // rows for records marked deleted too
    bool keep_blanks = false;   // texts keep their trailing blanks
    // The export's width rule the numeric fields were made by, which gives a new column's
    // precision back (numeric_precision_of_field).
    NumberWidths widths = NumberWidths::type;
    db::ConnectionSettings connection;  // Windows-1251, as connect() takes it
};

// What the run did to one field's values.
struct ImportFieldReport {
    std::string field;   // the field's name (UTF-8)
    std::string column;  // the column it went into (UTF-8)
    long faults[7] = {};  // nulls stored for each ValueFault (index: the fault's number)
};

struct ImportReport {
    std::string table;       // the table as the database holds it (UTF-8)
    long records = 0;        // records read from the file
    long rows = 0;           // rows inserted
    long deleted = 0;        // records marked deleted (skipped unless with_deleted)
    bool salvaged = false;
    long header_records = 0;
    std::string code_page, code_page_source;
    std::vector<ImportFieldReport> fields;
};

class ImportRun {
public:
    explicit ImportRun(ImportOptions options);
    ~ImportRun();
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    void connect_and_check();
    void describe();
    void create();
    // progress(done, total) is called now and then while the records are copied.
    void copy(const std::function<void(long, long)>& progress);
    void commit();

    const ImportReport& report() const { return report_; }
    // The run's lines after the completion message (Windows-1251): one for each field
    // whose values were not all stored, then the deleted records and a salvage.
    std::vector<std::string> report_lines() const;

private:
    // One field on its way into a column.
    struct Target {
        size_t field;         // in the file
        std::string column;   // in the table
        db::ValueKind kind;
        int precision = 0, scale = 0;
    };

    // Undoes an uncommitted transaction when the run ends: rolls back, and drops the table
    // the run created where the database kept it despite the rollback.
    struct Transaction {
        db::TableWriter* writer = nullptr;  // null until the transaction has begun
        std::string table;
        bool created = false;
        bool committed = false;
        ~Transaction();
    };

    ImportOptions options_;
    // The members the stages make, in the order they make them (see the top of the file).
    std::unique_ptr<ForeignTable> file_;
    std::unique_ptr<db::TableWriter> writer_;
    Transaction transaction_;

    bool exists_ = false;
    std::string table_;  // as the database holds it, or as it will be made
    std::vector<db::ExistingColumn> existing_;
    std::vector<Target> targets_;
    ImportReport report_;
};

// The table name a file gives: its name without folder and extension (UTF-8).
std::string table_name_of_file(const std::string& path);
