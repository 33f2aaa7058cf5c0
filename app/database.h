// The database as the runs see it: the connection and the query object that the export run
// uses, with the operations and guarantees it relies on, and the backend interface behind
// them. The interface is the run's, so it lives here; the database layer (db/) implements
// it: the query object over a Backend (db/database.cpp) and each backend for one kind of
// source.
//
// All text crossing this layer is Windows-1251: query texts in, field values out. The one
// other form is a value recoded into a table's text field (Cursor::cp866_field): that same
// text taken on to CP866, which a backend may make in one pass from its own encoding. A
// database null reads as the empty text; numbers come with '.' as the decimal point.
// Every failure raises db::Error carrying the database's own message (Windows-1251),
// never a password.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/codepage.h"

namespace db {

// Every failure of the layer: the database's or the driver's own message (Windows-1251),
// scrubbed of the password, or the layer's own for a misuse.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the connection string says, parsed (keys compared without regard to case); a key
// the string lacks leaves its member empty.
struct ConnectionSettings {
    std::string provider;     // Provider
    std::string user;         // User ID, UID or User
    std::string password;     // Password or PWD
    std::string data_source;  // Data Source or DSN: a file, a data source or a connection string
};

// Parses an OLE DB style connection string: key=value pairs separated by ';', values
// optionally quoted with " or ' (a doubled quote inside stands for one).
ConnectionSettings parse_connection_string(const std::string& text);
// Quotes a value for a connection string when it holds ';', quotes or leading/trailing blanks.
std::string quote_connection_value(const std::string& value);

// One open result set, positioned on its current row.
class Cursor {
public:
    virtual ~Cursor() = default;
    // True when there is no current row: past the last, or at once for an empty result.
    virtual bool eof() const = 0;
    // The result's columns, also when it has no rows; 0 for a statement without a result.
    virtual int field_count() const = 0;
    // Column i from 0 of the current row; the empty text for a null, at end of data, or for
    // a column the result lacks.
    virtual std::string value(int i) const = 0;
    // The text value(i) gives, as a view of a buffer the cursor keeps for column i: valid
    // until next() or the next view of that column, and followed by a NUL. A row's values
    // read this way cost no allocation once the buffers have grown to the widest values.
    virtual std::string_view view(int i);
    // The view of column i for a numeric field, with *binary true (and the view empty) when
    // the value is binary, a blob, whose text of digits is no number. A backend whose
    // columns hold one kind of value each tells no blob (the default: view(i), false).
    virtual std::string_view number_view(int i, bool* binary);
    // Column i recoded into a text field of room bytes at out (room for the NUL after them):
    // what cp866_field_from_cp1251 makes of view(i)'s text. The views of the other columns
    // stay valid; one of column i may not.
    virtual FieldText cp866_field(int i, char* out, size_t room);
    // Moves to the next row; at end of data it stays there. Raises db::Error when the
    // database fails to deliver the row.
    virtual void next() = 0;

protected:
    // The buffer view() keeps column i's text in.
    std::string& column_buffer(int i);

private:
    std::vector<std::string> buffers_;
};

// Rows held whole in memory: what a backend answers from its own catalogue functions.
class ListCursor : public Cursor {
public:
    // Every row has fields columns; the cursor starts on the first row.
    ListCursor(int fields, std::vector<std::vector<std::string>> rows)
        : fields_(fields), rows_(std::move(rows)) {}
    bool eof() const override { return at_ >= rows_.size(); }
    int field_count() const override { return fields_; }
    std::string value(int i) const override;  // the empty text past the end or the row
    void next() override {
        if (at_ < rows_.size()) ++at_;
    }

private:
    int fields_;
    std::vector<std::vector<std::string>> rows_;
    size_t at_ = 0;
};

// A connected database.
class Backend {
public:
    virtual ~Backend() = default;
    // Runs one statement and returns its result, positioned on the first row.
    virtual std::unique_ptr<Cursor> execute(const std::string& sql) = 0;

    // The database's own catalogue, for a database without the TAB and COL views: a
    // backend that has none raises db::Error (the default). Names are Windows-1251.
    // One row (TNAME) for each table and view of the connection's current database.
    virtual std::unique_ptr<Cursor> list_tables();
    // One row for each column of the table named exactly table, in column order, in the
    // COL view's columns: COLNO, CNAME (upper case, as the views give it), COLTYPE, WIDTH,
    // SCALE, PRECISION, the types mapped as odbc_catalogue.h says.
    virtual std::unique_ptr<Cursor> list_columns(const std::string& table);
    // The name as an identifier in the database's own quotes (by default SQL's '"'), every
    // quote inside doubled; raises db::Error for a name the database cannot take quoted.
    virtual std::string quote_identifier(const std::string& name) const;
    // True when the name (Windows-1251) may reach the database as other characters: it
    // holds some beyond ASCII and the driver takes only narrow text (by default false).
    virtual bool may_garble_name(const std::string& name) const;
};

// True when a Data Source (Windows-1251) names an SQLite database: an existing file, or a
// text that looks like a path to one (it holds a '/' or ends in .db, .sqlite or .sqlite3)
// and is no ODBC connection string. Every other text is the name of an ODBC data source.
bool names_sqlite_file(const std::string& source);
// True when a Data Source is a whole ODBC connection string rather than a data source's
// name: it begins with a key and '=' (DSN=SALES;..., Driver={...};Server=...).
bool is_odbc_connection_string(const std::string& source);

// Which backend serves a Data Source: the built-in SQLite for one naming an SQLite database
// file (names_sqlite_file), ODBC for any other. Raises db::Error when none is given. The
// one choice both the reading side (connect) and the inserting side (open_table_writer)
// make, so that a Data Source reaches the same database either way.
enum class BackendKind { sqlite, odbc };
BackendKind backend_kind(const ConnectionSettings& settings);

// Connects the backend backend_kind chooses.
std::unique_ptr<Backend> connect(const ConnectionSettings& settings);

// Backends (sqlite_backend.cpp, odbc_backend.cpp). open_odbc takes a data source's name
// or a whole connection string (is_odbc_connection_string), to which the user name and
// password are added as UID and PWD; a connection string that holds a password itself
// (PWD, Password) is refused before any connection, so that a password never has to be
// typed where a command line or a settings file shows it. A build without the ODBC backend
// has an open_odbc that raises db::Error saying so (no_odbc.cpp).
std::unique_ptr<Backend> open_sqlite(const std::string& path);
std::unique_ptr<Backend> open_odbc(const std::string& source, const std::string& user,
                                   const std::string& password);

// The connection object of the run (MainConnect): a connection string and, once Open has
// succeeded, a backend. The string read back is the one set.
class TADOConnection {
public:
    std::string ConnectionString;
    // Connects as the string says (connect()); raises db::Error on failure, and a failed
    // Open leaves the object unconnected.
    void Open();
    // True once Open has succeeded.
    bool Connected() const { return backend_ != nullptr; }
    // The backend Open made, or null before.
    Backend* backend() const { return backend_.get(); }

private:
    std::unique_ptr<Backend> backend_;
};

// The query text of a query object: exactly the lines added since the last Clear.
class TStrings {
public:
    void Clear() { lines_.clear(); }                               // no lines
    void Add(const std::string& line) { lines_.push_back(line); }  // one line more, as given
    std::string Text() const;  // the lines joined with a blank

private:
    std::vector<std::string> lines_;
};

class TADOQuery;

// One field of the current row.
class TField {
public:
    // Field i (from 0) of q's current row, whichever row is current when it is read.
    TField(const TADOQuery& q, int i) : query_(q), index_(i) {}
    // The field's text (Cursor::value); raises db::Error when the query is closed, at end
    // of data, or has no such field.
    std::string AsString() const;
    // The same text as a view of the cursor's buffer (Cursor::view): valid until Next, or
    // the next view of this field, and followed by a NUL.
    std::string_view AsView() const;

private:
    Cursor& cursor() const;  // the query's cursor, on a row that has this field
    const TADOQuery& query_;
    int index_;
};

// The fields of a query's current row.
class TFields {
public:
    explicit TFields(const TADOQuery& q) : query_(q) {}
    // The result's column count; raises db::Error on a closed query.
    int Count() const;
    // Field i from 0; checked when it is read, not here.
    TField operator[](int i) const { return TField(query_, i); }

private:
    const TADOQuery& query_;
};

// The query object of the run (ADO1): bound to a connection; Close is harmless when closed.
class TADOQuery {
public:
    explicit TADOQuery(TADOConnection& connection) : Fields(*this), connection_(connection) {}
    TStrings SQL;
    TFields Fields;
    void Close() { cursor_.reset(); }
    // Runs SQL's text on the connection and positions on the first row; raises db::Error
    // (the query then stays closed), also when the connection has not been opened.
    void Open();
    // Open on the database's own catalogue instead of a query text (Backend::list_tables,
    // Backend::list_columns); raises db::Error when the backend has none.
    void OpenTables();
    void OpenColumns(const std::string& table);
    // The name quoted for the connection's database (Backend::quote_identifier).
    std::string QuoteIdentifier(const std::string& name) const;
    // Whether the connection's driver may take the name as other characters
    // (Backend::may_garble_name); false when not connected.
    bool MayGarbleName(const std::string& name) const;
    bool Eof() const;        // no current row (also when closed)
    // Moves to the next row (Cursor::next); raises db::Error on a closed query.
    void Next();
    // The cursor on its current row, checked once for a reader that takes the whole row
    // (columns 0 to Fields.Count() - 1, valid until Next): raises db::Error when the query
    // is closed or at end of data, as reading one of its fields would.
    Cursor& Row() const;

private:
    friend class TField;
    friend class TFields;
    Backend& connected() const;  // the connection's backend; raises db::Error when none
    TADOConnection& connection_;
    std::unique_ptr<Cursor> cursor_;
};

}  // namespace db
