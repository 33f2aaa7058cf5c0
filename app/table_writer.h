// The inserting writer: one table of a database filled with rows in one transaction, the
// way a table file is read back into a database.
//
// What every writer keeps true:
//   (1) Nothing is committed before commit(): the rows, the new table and the emptied one
//       all wait in one transaction (on SQLite, and on ODBC with autocommit off). A failure,
//       a rollback, a lost connection or a killed process leaves the database as it was.
//       Where the database commits a CREATE TABLE by itself (creation_survives_rollback),
//       the caller drops the table it created after a rollback (drop_created).
//   (2) Table and column names reach SQL only as quoted identifiers (quote_name) and values
//       only as bound parameters of one prepared INSERT: no text of a row becomes SQL.
//   (3) A table that exists is never dropped or altered: delete_rows empties it, within
//       the transaction.
// Texts here are UTF-8: names, values, type names. Failures raise db::Error with the
// database's own message in Windows-1251, never the password.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/database.h"

namespace db {

// What a column holds, as the writer binds it.
enum class ValueKind {
    text,       // VARCHAR of a length
    integer,    // a whole number of at most precision digits
    decimal,    // a number of precision digits, scale of them after the point, as text
    date,       // YYYY-MM-DD
    boolean,
    long_text,  // a text of any length
};

// A column of a table the writer creates.
struct NewColumn {
    std::string name;
    ValueKind kind;
    int length = 0;     // text
    int precision = 0;  // integer, decimal
    int scale = 0;      // decimal
};

// A column of a table that exists, as the database describes it.
struct ExistingColumn {
    std::string name;
    std::string type;     // the database's type name, upper case (VARCHAR, NUMERIC, INTEGER, ...)
    int size = 0;         // length or precision; 0 when the database gives none
    int scale = 0;
};

class TableWriter {
public:
    virtual ~TableWriter() = default;

    // The name a table or column made from a file's name gets: folded to the case in which
    // the database keeps names written without quotes, so that the user can write it so.
    virtual std::string fold_name(const std::string& name) const = 0;
    // The name as a quoted identifier of this database.
    virtual std::string quote_name(const std::string& name) const = 0;
    // The type this database gives a new column (VARCHAR2(40), NUMERIC(12,2), CLOB, ...).
    virtual std::string type_of(const NewColumn& column) const = 0;

    // Looks the table up (the name as given, then as an unquoted name of it would be kept)
    // and gives its name as the database holds it and its columns in order. False when the
    // database has no table or view of that name.
    virtual bool describe(const std::string& table, std::string* found, std::vector<ExistingColumn>* columns) = 0;

    // Starts the one transaction; everything after it waits for commit().
    virtual void begin() = 0;
    // CREATE TABLE with the columns, in the transaction.
    virtual void create_table(const std::string& table, const std::vector<NewColumn>& columns);
    // Deletes every row of the table, in the transaction.
    virtual void delete_rows(const std::string& table);
    // True when a CREATE TABLE is committed by the database on its own, so that a rollback
    // keeps the new table.
    virtual bool creation_survives_rollback() const { return false; }
    // Drops a table this writer created, after a rollback that kept it.
    virtual void drop_created(const std::string& table);

    // Prepares INSERT INTO table (columns) VALUES (?, ...), the values of the given kinds.
    virtual void prepare_insert(const std::string& table, const std::vector<std::string>& columns,
                                const std::vector<ValueKind>& kinds) = 0;
    // The values of the next row, by column number from 0. A text is read where it lies
    // until insert_row() returns, so its bytes must stay as they are until then (a writer
    // may copy it at once). Every column's value is set for every row.
    virtual void set_null(size_t column) = 0;
    virtual void set_text(size_t column, std::string_view value) = 0;  // text, decimal, date, long text
    virtual void set_integer(size_t column, int64_t value) = 0;
    virtual void set_boolean(size_t column, bool value) = 0;
    // Inserts the row of values set. A writer may send rows in batches: a row's failure can
    // then show at a later insert() or at commit(), never after commit() returned.
    virtual void insert_row() = 0;
    // Sends what is left and commits the transaction.
    virtual void commit() = 0;
    // Undoes the transaction; harmless when none is open, never raises.
    virtual void rollback() noexcept = 0;

protected:
    // Runs a statement that returns no rows.
    virtual void run(const std::string& sql) = 0;
};

// The writer for a Data Source (Windows-1251, as connect() takes it): an SQLite database
// file (made when missing if may_create, else refused) or an ODBC data source, as
// backend_kind chooses for connect().
std::unique_ptr<TableWriter> open_table_writer(const ConnectionSettings& settings, bool may_create);

// The one quoting rule of SQL identifiers: the name between two quote characters, each
// quote character inside it doubled.
std::string quoted_identifier(const std::string& name, char quote);

// Backends (sqlite_writer.cpp, odbc_writer.cpp; no_odbc.cpp where the build has no ODBC).
std::unique_ptr<TableWriter> open_sqlite_writer(const std::string& path, bool may_create);
std::unique_ptr<TableWriter> open_odbc_writer(const std::string& dsn, const std::string& user,
                                              const std::string& password);

}  // namespace db
