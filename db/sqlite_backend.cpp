// The built-in database backend: an SQLite database file, opened read-only.
//
// What it keeps true:
//   (1) The source is never written: the file is opened read-only, and once the catalogue
//       views exist the connection is switched to query-only, so not even temporary objects
//       can be made by a query.
//   (2) A query text is exactly one statement; a second one is refused, not run.
//   (3) Text crosses in Windows-1251: query texts are converted to UTF-8 on the way in,
//       values to Windows-1251 on the way out (a character that page lacks becomes '?').
//       A null reads as the empty text, a number in plain decimal form ('.' as the decimal
//       point, an exponent written out: SQLite's 1.0e-07 as 0.0000001; a REAL with the
//       shortest digits that give it back), a blob as upper-case hexadecimal digits, which
//       number_view tells apart from a number's digits. A text holding a NUL is delivered whole. A text
//       recoded into a field goes from UTF-8 to CP866 in one pass, to the bytes the two
//       steps make.
//   (4) The catalogue views TAB and COL exist on every connection and describe the tables
//       of the database the way the Oracle user catalogue does (sqlite_catalogue.h; README
//       documents the mapping). A query's quoted table names are routed to the tables they
//       name before it is prepared.

#include <sqlite3.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "app/database.h"
#include "db/decimal_text.h"
#include "db/real_text.h"
#include "db/sqlite_catalogue.h"
#include "db/sqlite_text.h"
#include "toolkit/codepage.h"

namespace db {

namespace {

class SqliteCursor : public Cursor {
public:
    // Takes the statement over and steps to the first row; a statement that fails there is
    // finalized here, since no destructor runs for a cursor that was never made.
    explicit SqliteCursor(sqlite3_stmt* stmt) : stmt_(stmt), columns_(sqlite3_column_count(stmt)) {
        try {
            step();
        } catch (...) {
            sqlite3_finalize(stmt_);
            throw;
        }
    }
    ~SqliteCursor() override { sqlite3_finalize(stmt_); }
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    bool eof() const override { return eof_; }
    int field_count() const override { return columns_; }
    std::string value(int i) const override {
        std::string out;
        sqlite3_value* v = value_of(i);
        text_of(v, sqlite3_value_type(v), out);
        return out;
    }
    std::string_view view(int i) override {
        std::string& buffer = column_buffer(i);
        sqlite3_value* v = value_of(i);
        text_of(v, sqlite3_value_type(v), buffer);
        return buffer;
    }
    std::string_view number_view(int i, bool* binary) override {
        sqlite3_value* v = value_of(i);
        int type = sqlite3_value_type(v);
        *binary = type == SQLITE_BLOB;
        if (*binary) return {};
        std::string& buffer = column_buffer(i);
        text_of(v, type, buffer);
        return buffer;
    }
    FieldText cp866_field(int i, char* out, size_t room) override {
        // Only a text needs recoding; the other kinds are ASCII in Windows-1251 already.
        sqlite3_value* v = value_of(i);
        if (sqlite3_value_type(v) != SQLITE_TEXT) return Cursor::cp866_field(i, out, room);
        const unsigned char* p = sqlite3_value_text(v);
        size_t n = p ? static_cast<size_t>(sqlite3_value_bytes(v)) : 0;
        return cp866_field_from_utf8(p, n, out, room);
    }
    void next() override {
        if (!eof_) step();
    }

private:
    // Column i's value as SQLite holds it for the current row. Read through the value
    // rather than column by column: each sqlite3_column_ call looks the column up again,
    // and a value is read with two or three of them. The value is unprotected, which only
    // matters to threads sharing the statement, and a cursor is used by one.
    sqlite3_value* value_of(int i) const { return sqlite3_column_value(stmt_, i); }

    // The text of a column's value v, of SQLite's type type, into out (whose room is kept: a
    // buffer reused row after row grows only to the widest value).
    void text_of(sqlite3_value* v, int type, std::string& out) const {
        out.clear();
        switch (type) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER: {
            // The same digits SQLite's own text of an integer has, without its conversion.
            char digits[24];
            auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_value_int64(v)).ptr;
            out.assign(digits, end);
            break;
        }
        case SQLITE_BLOB: {
            const unsigned char* p = static_cast<const unsigned char*>(sqlite3_value_blob(v));
            int n = sqlite3_value_bytes(v);
            static const char digits[] = "0123456789ABCDEF";
            out.reserve(2 * static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                out += digits[p[k] >> 4];
                out += digits[p[k] & 15];
            }
            break;
        }
        case SQLITE_FLOAT: {
            // The shortest digits that give the value back, written out (real_text.h).
            char plain[kRealTextRoom];
            size_t made = plain_real_text(sqlite3_value_double(v), plain);
            if (made != 0) {
                out.assign(plain, made);
                break;
            }
            // An infinity has no digits: SQLite's own text of it, which no numeric field
            // takes for a number.
            const unsigned char* p = sqlite3_value_text(v);
            size_t n = static_cast<size_t>(sqlite3_value_bytes(v));
            if (p) out.assign(reinterpret_cast<const char*>(p), n);
            if (p && std::memchr(p, 'e', n)) make_plain_decimal(out);
            break;
        }
        default: {
            const unsigned char* p = sqlite3_value_text(v);
            int n = sqlite3_value_bytes(v);
            if (p) append_cp1251_from_utf8(out, p, static_cast<size_t>(n));
            break;
        }
        }
    }

    void step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            eof_ = false;
        } else if (rc == SQLITE_DONE) {
            eof_ = true;
        } else {
            eof_ = true;
            throw Error(message_of(sqlite3_db_handle(stmt_)));
        }
    }

    sqlite3_stmt* stmt_;
    int columns_;
    bool eof_ = true;
};

class SqliteBackend : public Backend {
public:
    explicit SqliteBackend(const std::string& path);
    ~SqliteBackend() override { sqlite3_close_v2(db_); }
    SqliteBackend(const SqliteBackend&) = delete;
    SqliteBackend& operator=(const SqliteBackend&) = delete;

    std::unique_ptr<Cursor> execute(const std::string& sql) override;

private:
    void run(const char* sql);

    sqlite3* db_ = nullptr;
    std::unique_ptr<SqliteCatalogue> catalogue_;
};

SqliteBackend::SqliteBackend(const std::string& path) {
    std::string file = utf8_from_cp1251(path);
    int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? message_of(db_) : "out of memory";
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw Error(msg + ": " + path);
    }
    try {
        sqlite3_busy_timeout(db_, 5000);
        sqlite3_extended_result_codes(db_, 1);
        // Reading the schema here makes a file that is not a database fail at Open.
        run("SELECT count(*) FROM main.sqlite_master");
        catalogue_ = std::make_unique<SqliteCatalogue>(db_);
        run("PRAGMA query_only = 1");
    } catch (...) {
        catalogue_.reset();
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

void SqliteBackend::run(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? cp1251_from_utf8(err) : message_of(db_);
        sqlite3_free(err);
        throw Error(msg);
    }
}

// Skips blanks and comments; returns the first character of the next statement, if any.
const char* skip_blanks_and_comments(const char* p) {
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == ';') ++p;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n') ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            return p;
        }
    }
}

std::unique_ptr<Cursor> SqliteBackend::execute(const std::string& sql) {
    catalogue_->new_query();
    std::string text = catalogue_->route_table_names(utf8_from_cp1251(sql));
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()) + 1, &stmt, &tail) != SQLITE_OK)
        throw Error(message_of(db_));
    if (!stmt) throw Error("the query text holds no statement");
    if (tail && *skip_blanks_and_comments(tail)) {
        sqlite3_finalize(stmt);
        throw Error("the query text holds more than one statement; only one is run at a time");
    }
    return std::make_unique<SqliteCursor>(stmt);
}

}  // namespace

std::unique_ptr<Backend> open_sqlite(const std::string& path) { return std::make_unique<SqliteBackend>(path); }

}  // namespace db
