// The inserting writer on an SQLite database file (see table_writer.h).
//
// What it keeps true, beyond the writer's own rules:
//   (1) The one transaction is BEGIN IMMEDIATE: the write lock is taken before the first
//       statement, so no other writer slips in between the check of the table and the rows,
//       and the rollback journal undoes everything a killed process had written.
//   (2) The declared types are the ones the export reads back to the same field
//       (VARCHAR2(n), NUMBER(p), NUMBER(p,s)), so a table made here exports as its file.
//   (3) A database file this writer made for the run is removed again when the run does
//       not commit, so a failed run leaves no empty database behind.

#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "db/sqlite_text.h"
#include "app/table_writer.h"
#include "toolkit/codepage.h"
#include "toolkit/platform.h"

namespace db {

namespace {

std::string upper_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// SIZE and SCALE of a declared type "NAME(size, scale)"; 0 for what it does not say.
void type_numbers(const std::string& type, int* size, int* scale) {
    *size = *scale = 0;
    size_t open = type.find('(');
    if (open == std::string::npos) return;
    *size = std::atoi(type.c_str() + open + 1);
    size_t comma = type.find(',', open);
    if (comma != std::string::npos) *scale = std::atoi(type.c_str() + comma + 1);
}

class SqliteWriter : public TableWriter {
public:
    SqliteWriter(const std::string& path, bool may_create);
    ~SqliteWriter() override {
        rollback();
        sqlite3_finalize(insert_);
        sqlite3_close_v2(db_);
        if (made_file_ && !committed_) os_remove(file_.c_str());
    }
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;

    std::string fold_name(const std::string& name) const override { return name; }
    std::string quote_name(const std::string& name) const override { return quoted_identifier(name, '"'); }
    std::string type_of(const NewColumn& c) const override {
        switch (c.kind) {
        case ValueKind::text: return "VARCHAR2(" + std::to_string(c.length) + ")";
        case ValueKind::integer: return "NUMBER(" + std::to_string(c.precision) + ")";
        case ValueKind::decimal:
            return "NUMBER(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
        case ValueKind::date: return "DATE";
        case ValueKind::boolean: return "BOOLEAN";
        case ValueKind::long_text: return "CLOB";
        }
        return "TEXT";
    }

    bool describe(const std::string& table, std::string* found, std::vector<ExistingColumn>* columns) override;
    void begin() override {
        run("BEGIN IMMEDIATE");
        in_transaction_ = true;
    }
    void prepare_insert(const std::string& table, const std::vector<std::string>& columns,
                        const std::vector<ValueKind>& kinds) override;
    void set_null(size_t column) override { check(sqlite3_bind_null(insert_, index(column))); }
    void set_text(size_t column, std::string_view value) override {
        // A decimal of at most 15 digits is exactly the double that is nearest to it, which
        // a NUMERIC column would make of its text anyway: bound so, it spares SQLite the
        // conversion. Its digits as a whole number over a power of ten are two doubles held
        // exactly, whose one division is that nearest double. Longer ones go as text, for
        // SQLite to convert by its own rule.
        if (kinds_[column] == ValueKind::decimal) {
            int64_t digits = 0;
            int count = 0, after = -1;
            bool negative = false, plain = !value.empty();
            for (char c : value) {
                if (c >= '0' && c <= '9') {
                    digits = digits * 10 + (c - '0');
                    ++count;
                    if (after >= 0) ++after;
                } else if (c == '.' && after < 0) {
                    after = 0;
                } else if (c == '-' && count == 0 && !negative) {
                    negative = true;
                } else {
                    plain = false;
                }
            }
            if (plain && count <= 15 && count > 0) {
                static const double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
                double v = static_cast<double>(digits) / kTens[after > 0 ? after : 0];
                check(sqlite3_bind_double(insert_, index(column), negative ? -v : v));
                return;
            }
        }
        // Bound where it lies: the caller keeps it until insert_row (table_writer.h).
        check(sqlite3_bind_text(insert_, index(column), value.data(), static_cast<int>(value.size()), SQLITE_STATIC));
    }
    void set_integer(size_t column, int64_t value) override { check(sqlite3_bind_int64(insert_, index(column), value)); }
    void set_boolean(size_t column, bool value) override { set_integer(column, value ? 1 : 0); }
    void insert_row() override {
        int rc = sqlite3_step(insert_);
        sqlite3_reset(insert_);
        if (rc != SQLITE_DONE) throw Error(message_of(db_));
    }
    void commit() override {
        run("COMMIT");
        in_transaction_ = false;
        committed_ = true;
    }
    void rollback() noexcept override {
        if (!in_transaction_) return;
        in_transaction_ = false;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

protected:
    void run(const std::string& sql) override {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? cp1251_from_utf8(err) : message_of(db_);
            sqlite3_free(err);
            throw Error(msg);
        }
    }

private:
    static int index(size_t column) { return static_cast<int>(column) + 1; }
    void check(int rc) {
        if (rc != SQLITE_OK) throw Error(message_of(db_));
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    std::vector<ValueKind> kinds_;  // of the prepared insert's values
    std::string file_;
    bool made_file_ = false;
    bool in_transaction_ = false;
    bool committed_ = false;
};

SqliteWriter::SqliteWriter(const std::string& path, bool may_create) : file_(utf8_from_cp1251(path)) {
    made_file_ = os_path_kind(file_.c_str(), 0) == OS_NOTHING;
    if (made_file_ && !may_create) throw Error("no such database file: " + path);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (may_create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? message_of(db_) : "out of memory";
        sqlite3_close_v2(db_);
        db_ = nullptr;
        if (made_file_) os_remove(file_.c_str());
        throw Error(msg + ": " + path);
    }
    try {
        sqlite3_busy_timeout(db_, 5000);
        sqlite3_extended_result_codes(db_, 1);
        // A file that is not a database fails here, before anything is asked of it.
        run("SELECT count(*) FROM main.sqlite_master");
        // The page cache stays SQLite's default (a few megabytes): pages of a large import
        // spill to the database file under the journal, so memory does not grow with the
        // rows, and a larger cache was measured to buy no time.
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        if (made_file_) os_remove(file_.c_str());
        throw;
    }
}

bool SqliteWriter::describe(const std::string& table, std::string* found, std::vector<ExistingColumn>* columns) {
    columns->clear();
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "SELECT name FROM main.sqlite_master WHERE type IN ('table', 'view') AND name = ?1 LIMIT 1";
    // An exact match first; then one that differs in ASCII case only, as SQLite itself
    // would find it.
    const char* like = "SELECT name FROM main.sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE LIMIT 1";
    for (const char* query : {sql, like}) {
        if (sqlite3_prepare_v2(db_, query, -1, &stmt, nullptr) != SQLITE_OK) throw Error(message_of(db_));
        sqlite3_bind_text(stmt, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) *found = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        if (rc == SQLITE_ROW) break;
        if (rc != SQLITE_DONE) throw Error(message_of(db_));
        found->clear();
    }
    if (found->empty()) return false;
    // The columns, by the quoted name: a pragma takes no parameter, and quoting keeps the
    // name a name.
    std::string pragma = "PRAGMA main.table_info(" + quote_name(*found) + ")";
    if (sqlite3_prepare_v2(db_, pragma.c_str(), -1, &stmt, nullptr) != SQLITE_OK) throw Error(message_of(db_));
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ExistingColumn c;
        c.name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        const unsigned char* type = sqlite3_column_text(stmt, 2);
        c.type = upper_ascii(type ? reinterpret_cast<const char*>(type) : "");
        type_numbers(c.type, &c.size, &c.scale);
        c.type = c.type.substr(0, c.type.find('('));
        while (!c.type.empty() && c.type.back() == ' ') c.type.pop_back();
        columns->push_back(c);
    }
    sqlite3_finalize(stmt);
    return true;
}

void SqliteWriter::prepare_insert(const std::string& table, const std::vector<std::string>& columns,
                                  const std::vector<ValueKind>& kinds) {
    kinds_ = kinds;
    std::string sql = "INSERT INTO " + quote_name(table) + " (";
    std::string values;
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + quote_name(columns[i]);
        values += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + values + ")";
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &insert_, nullptr) != SQLITE_OK)
        throw Error(message_of(db_));
}

}  // namespace

std::unique_ptr<TableWriter> open_sqlite_writer(const std::string& path, bool may_create) {
    return std::make_unique<SqliteWriter>(path, may_create);
}

}  // namespace db
