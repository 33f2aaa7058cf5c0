// The inserting writer on an ODBC data source (see table_writer.h).
//
// What it keeps true, beyond the writer's own rules:
//   (1) Autocommit is off from the connection on, so every statement is in the one
//       transaction that commit() ends; a lost connection or a killed process leaves the
//       server to roll it back.
//   (2) Rows go in batches through arrays of parameters, column by column, so that a row
//       costs no round trip of its own. A value wider than its column's slots sends the
//       rows before it first and then widens the slots, so no value is ever cut.
//   (3) Texts are bound as UTF-16 (the driver's wide type), numbers and dates as ASCII
//       text, booleans as bits: the driver converts them to the column's type.
//   (4) Every failure raises db::Error with the driver's diagnostics (SQLSTATE: message),
//       the password scrubbed from them.

#include "odbc_api.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/odbc_text.h"
#include "app/table_writer.h"
#include "toolkit/codepage.h"

namespace db {

namespace {

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

std::string upper_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::u16string wide(std::string_view utf8) { return odbc::utf16_from_utf8(utf8); }

// Rows sent by one execution; fewer when a row's slots are wide.
constexpr size_t kBatchRows = 512;
constexpr size_t kBatchBytes = 4u << 20;

// Which SQL family a server speaks, for the types of new columns.
enum class Dialect { postgresql, oracle, mysql, other };

class OdbcWriter : public TableWriter {
public:
    OdbcWriter(const std::string& dsn, const std::string& user, const std::string& password);
    ~OdbcWriter() override {
        rollback();
        if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        if (connected_) SQLDisconnect(dbc_);
        if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    OdbcWriter(const OdbcWriter&) = delete;
    OdbcWriter& operator=(const OdbcWriter&) = delete;

    std::string fold_name(const std::string& name) const override;
    std::string quote_name(const std::string& name) const override { return quoted_identifier(name, quote_); }
    std::string type_of(const NewColumn& c) const override;
    bool describe(const std::string& table, std::string* found, std::vector<ExistingColumn>* columns) override;
    void begin() override { in_transaction_ = true; }
    bool creation_survives_rollback() const override { return ddl_commits_; }
    void prepare_insert(const std::string& table, const std::vector<std::string>& columns,
                        const std::vector<ValueKind>& kinds) override;
    void set_null(size_t column) override { slots_[column].indicator[rows_] = SQL_NULL_DATA; }
    void set_text(size_t column, std::string_view value) override;
    void set_integer(size_t column, int64_t value) override {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        set_text(column, std::string_view(digits, static_cast<size_t>(end - digits)));
    }
    void set_boolean(size_t column, bool value) override {
        Slots& s = slots_[column];
        s.bytes[rows_ * s.width] = value ? 1 : 0;
        s.indicator[rows_] = 1;
    }
    void insert_row() override;
    void commit() override;
    void rollback() noexcept override {
        if (!in_transaction_) return;
        in_transaction_ = false;
        rows_ = 0;
        if (connected_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    }

protected:
    void run(const std::string& sql) override;

private:
    // The parameter slots of one column: batch rows of width bytes, and their indicators.
    struct Slots {
        ValueKind kind = ValueKind::text;
        SQLSMALLINT c_type = SQL_C_CHAR, sql_type = SQL_VARCHAR;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        size_t width = 0;
        std::vector<char> bytes;
        std::vector<SQLLEN> indicator;
    };

    [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const char* call) const;
    std::string info_text(SQLUSMALLINT what);
    void bind_batch();
    SQLHSTMT prepared(size_t rows);
    void bind_rows(SQLHSTMT statement, size_t rows);
    void send();

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    bool connected_ = false;
    bool in_transaction_ = false;
    std::string secret_;  // the password, UTF-8, to scrub from messages
    Dialect dialect_ = Dialect::other;
    char quote_ = '"';
    SQLUSMALLINT identifier_case_ = SQL_IC_MIXED;
    bool ddl_commits_ = false;
    std::vector<Slots> slots_;
    std::vector<SQLUSMALLINT> status_;
    std::string insert_head_;  // INSERT INTO "t" ("a", "b") VALUES
    std::string row_marks_;    // (?, ?)
    bool multi_row_ = false;   // a batch is one INSERT of many rows, not an array of rows
    size_t batch_ = 0;   // rows per execution
    size_t rows_ = 0;    // rows filled in the slots
};

void OdbcWriter::fail(SQLSMALLINT type, SQLHANDLE handle, const char* call) const {
    std::string text;
    for (SQLSMALLINT record = 1; handle && record <= 20; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLWCHAR> message(1024);
        if (!succeeded(SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                      static_cast<SQLSMALLINT>(message.size()), &length)))
            break;
        size_t count = std::min(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), message.size() - 1);
        std::string line = odbc::utf8_from_utf16(std::u16string(message.data(), message.data() + count));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!text.empty()) text += '\n';
        text += odbc::utf8_from_utf16(std::u16string(state, state + 5)) + ": " + line;
    }
    if (text.empty()) text = std::string("ODBC error without a message from the driver: ") + call;
    text = odbc::scrub_secret(std::move(text), secret_);
    throw Error(odbc::scrub_secret(cp1251_from_utf8(text), cp1251_from_utf8(secret_)));
}

OdbcWriter::OdbcWriter(const std::string& dsn, const std::string& user, const std::string& password)
    : secret_(utf8_from_cp1251(password)) {
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
        env_ = SQL_NULL_HENV;
        fail(SQL_HANDLE_ENV, nullptr, "SQLAllocHandle");
    }
    if (!succeeded(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
        fail(SQL_HANDLE_ENV, env_, "SQLSetEnvAttr");
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
        dbc_ = SQL_NULL_HDBC;
        fail(SQL_HANDLE_ENV, env_, "SQLAllocHandle");
    }
    // An empty user name or password is left out, so that the data source's own applies.
    std::string text = "DSN=" + odbc::connection_value(utf8_from_cp1251(dsn)) + ";";
    if (!user.empty()) text += "UID=" + odbc::connection_value(utf8_from_cp1251(user)) + ";";
    if (!password.empty()) text += "PWD=" + odbc::connection_value(secret_) + ";";
    std::u16string units = wide(text);
    std::fill(text.begin(), text.end(), '\0');
    SQLSetConnectAttrW(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
    SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, reinterpret_cast<SQLWCHAR*>(units.data()),
                                     static_cast<SQLSMALLINT>(units.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    volatile char16_t* p = units.data();
    for (size_t i = 0; i < units.size(); ++i) p[i] = 0;
    if (!succeeded(rc)) fail(SQL_HANDLE_DBC, dbc_, "SQLDriverConnect");
    connected_ = true;
    if (!succeeded(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        fail(SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr(AUTOCOMMIT)");

    std::string dbms = upper_ascii(info_text(SQL_DBMS_NAME));
    if (dbms.find("POSTGRES") != std::string::npos) dialect_ = Dialect::postgresql;
    else if (dbms.find("ORACLE") != std::string::npos) dialect_ = Dialect::oracle;
    else if (dbms.find("MYSQL") != std::string::npos || dbms.find("MARIADB") != std::string::npos) dialect_ = Dialect::mysql;
    std::string q = info_text(SQL_IDENTIFIER_QUOTE_CHAR);
    if (q.size() == 1 && q[0] != ' ') quote_ = q[0];
    SQLUSMALLINT value = 0;
    if (succeeded(SQLGetInfoW(dbc_, SQL_IDENTIFIER_CASE, &value, sizeof value, nullptr))) identifier_case_ = value;
    value = 0;
    if (succeeded(SQLGetInfoW(dbc_, SQL_TXN_CAPABLE, &value, sizeof value, nullptr)))
        ddl_commits_ = value == SQL_TC_DDL_COMMIT || value == SQL_TC_DML;
    if (dialect_ == Dialect::oracle || dialect_ == Dialect::mysql) ddl_commits_ = true;
}

std::string OdbcWriter::info_text(SQLUSMALLINT what) {
    SQLWCHAR text[256] = {};
    SQLSMALLINT length = 0;
    if (!succeeded(SQLGetInfoW(dbc_, what, text, sizeof text, &length))) return "";
    size_t count = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(SQLWCHAR), 255);
    return odbc::utf8_from_utf16(std::u16string(text, text + count));
}

std::string OdbcWriter::fold_name(const std::string& name) const {
    // Folds ASCII letters and the Cyrillic ones (two-byte UTF-8, U+0400-U+045F).
    std::u16string units = wide(name);
    for (char16_t& c : units) {
        bool lower = identifier_case_ == SQL_IC_LOWER;
        if (identifier_case_ != SQL_IC_LOWER && identifier_case_ != SQL_IC_UPPER) return name;
        if (lower) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
            else if (c >= 0x410 && c <= 0x42F) c = static_cast<char16_t>(c + 32);
            else if (c >= 0x400 && c <= 0x40F) c = static_cast<char16_t>(c + 80);
        } else {
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
            else if (c >= 0x430 && c <= 0x44F) c = static_cast<char16_t>(c - 32);
            else if (c >= 0x450 && c <= 0x45F) c = static_cast<char16_t>(c - 80);
        }
    }
    return odbc::utf8_from_utf16(units);
}

std::string OdbcWriter::type_of(const NewColumn& c) const {
    std::string p = std::to_string(c.precision), s = std::to_string(c.scale), n = std::to_string(c.length);
    switch (dialect_) {
    case Dialect::oracle:
        switch (c.kind) {
        case ValueKind::text: return "VARCHAR2(" + n + " CHAR)";
        case ValueKind::integer: return "NUMBER(" + p + ")";
        case ValueKind::decimal: return "NUMBER(" + p + "," + s + ")";
        case ValueKind::date: return "DATE";
        case ValueKind::boolean: return "NUMBER(1)";
        case ValueKind::long_text: return "CLOB";
        }
        break;
    case Dialect::mysql:
        switch (c.kind) {
        case ValueKind::text: return "VARCHAR(" + n + ")";
        case ValueKind::integer: return "DECIMAL(" + p + ")";
        case ValueKind::decimal: return "DECIMAL(" + p + "," + s + ")";
        case ValueKind::date: return "DATE";
        case ValueKind::boolean: return "BOOLEAN";
        case ValueKind::long_text: return "LONGTEXT";
        }
        break;
    case Dialect::postgresql:
    case Dialect::other:
        switch (c.kind) {
        case ValueKind::text: return "VARCHAR(" + n + ")";
        case ValueKind::integer: return "NUMERIC(" + p + ")";
        case ValueKind::decimal: return "NUMERIC(" + p + "," + s + ")";
        case ValueKind::date: return "DATE";
        case ValueKind::boolean: return "BOOLEAN";
        case ValueKind::long_text: return dialect_ == Dialect::postgresql ? "TEXT" : "CLOB";
        }
        break;
    }
    return "VARCHAR(255)";
}

void OdbcWriter::run(const std::string& sql) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) fail(SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
    std::u16string text = wide(sql);
    SQLRETURN rc = SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    if (!succeeded(rc) && rc != SQL_NO_DATA) {
        try {
            fail(SQL_HANDLE_STMT, stmt, "SQLExecDirect");
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            throw;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

bool OdbcWriter::describe(const std::string& table, std::string* found, std::vector<ExistingColumn>* columns) {
    for (const std::string& name : {table, fold_name(table)}) {
        columns->clear();
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) fail(SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
        std::unique_ptr<void, void (*)(void*)> owned(stmt, [](void* h) { SQLFreeHandle(SQL_HANDLE_STMT, h); });
        std::u16string units = wide(name);
        // The name is a pattern here: '_' and '%' in it are meant as themselves.
        SQLSetStmtAttrW(stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0);
        std::u16string pattern;
        for (char16_t c : units) {
            if (c == u'_' || c == u'%' || c == u'\\') pattern += u'\\';
            pattern += c;
        }
        if (!succeeded(SQLColumnsW(stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(pattern.data()),
                                   static_cast<SQLSMALLINT>(pattern.size()), nullptr, 0)))
            fail(SQL_HANDLE_STMT, stmt, "SQLColumns");
        for (;;) {
            SQLRETURN rc = SQLFetch(stmt);
            if (rc == SQL_NO_DATA) break;
            if (!succeeded(rc)) fail(SQL_HANDLE_STMT, stmt, "SQLFetch");
            auto text = [&](SQLUSMALLINT column) {
                SQLWCHAR buffer[512] = {};
                SQLLEN length = 0;
                SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &length);
                if (length <= 0) return std::string();
                size_t count = std::min<size_t>(static_cast<size_t>(length) / sizeof(SQLWCHAR), 511);
                return odbc::utf8_from_utf16(std::u16string(buffer, buffer + count));
            };
            auto number = [&](SQLUSMALLINT column) {
                SQLINTEGER value = 0;
                SQLLEN length = 0;
                SQLGetData(stmt, column, SQL_C_SLONG, &value, sizeof value, &length);
                return length == SQL_NULL_DATA ? 0 : static_cast<int>(value);
            };
            std::string table_name = text(3);
            if (table_name != name) continue;  // a pattern match of another table
            ExistingColumn c;
            c.name = text(4);
            c.type = upper_ascii(text(6));
            c.size = number(7);
            c.scale = number(9);
            columns->push_back(c);
            *found = table_name;
        }
        if (!columns->empty()) return true;
    }
    return false;
}

void OdbcWriter::prepare_insert(const std::string& table, const std::vector<std::string>& columns,
                                const std::vector<ValueKind>& kinds) {
    std::string head = "INSERT INTO " + quote_name(table) + " (";
    std::string marks(1, '(');
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) head += ", ";
        head += quote_name(columns[i]);
        marks += i ? ", ?" : "?";
    }
    head += ") VALUES ";
    marks += ')';
    insert_head_ = std::move(head);
    row_marks_ = std::move(marks);
    // Servers that take many rows in one INSERT get them so: a driver may send the rows of
    // a parameter array one by one, each a round trip; one statement is one.
    multi_row_ = dialect_ == Dialect::postgresql || dialect_ == Dialect::mysql;
    slots_.clear();
    for (ValueKind kind : kinds) {
        Slots s;
        s.kind = kind;
        switch (kind) {
        case ValueKind::text: s.c_type = SQL_C_WCHAR; s.sql_type = SQL_WVARCHAR; s.width = 2 * 64; break;
        case ValueKind::long_text: s.c_type = SQL_C_WCHAR; s.sql_type = SQL_WLONGVARCHAR; s.width = 2 * 256; break;
        case ValueKind::integer: s.c_type = SQL_C_CHAR; s.sql_type = SQL_DECIMAL; s.width = 24; break;
        case ValueKind::decimal: s.c_type = SQL_C_CHAR; s.sql_type = SQL_DECIMAL; s.width = 48; break;
        case ValueKind::date: s.c_type = SQL_C_CHAR; s.sql_type = SQL_TYPE_DATE; s.width = 16; s.size = 10; break;
        case ValueKind::boolean: s.c_type = SQL_C_BIT; s.sql_type = SQL_BIT; s.width = 1; s.size = 1; break;
        }
        slots_.push_back(std::move(s));
    }
    rows_ = 0;
    bind_batch();
}

// A new statement handle with the INSERT of that many rows prepared (one row of marks when
// rows go as parameter arrays).
SQLHSTMT OdbcWriter::prepared(size_t rows) {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &statement))) fail(SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
    std::string sql = insert_head_;
    for (size_t r = 0; r < (multi_row_ ? rows : 1); ++r) {
        if (r) sql += ", ";
        sql += row_marks_;
    }
    std::u16string text = wide(sql);
    if (!succeeded(SQLPrepareW(statement, reinterpret_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())))) {
        try {
            fail(SQL_HANDLE_STMT, statement, "SQLPrepare");
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_STMT, statement);
            throw;
        }
    }
    return statement;
}

// Binds the first rows of the slots to the statement: row by row, parameter after
// parameter, for one INSERT of many rows; else column by column as parameter arrays.
void OdbcWriter::bind_rows(SQLHSTMT statement, size_t rows) {
    if (!multi_row_) {
        SQLSetStmtAttrW(statement, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
        SQLSetStmtAttrW(statement, SQL_ATTR_PARAM_STATUS_PTR, status_.data(), 0);
    }
    size_t n = slots_.size();
    for (size_t r = 0; r < (multi_row_ ? rows : 1); ++r) {
        for (size_t i = 0; i < n; ++i) {
            Slots& s = slots_[i];
            SQLULEN size = s.size;
            SQLSMALLINT digits = s.digits;
            if (s.kind == ValueKind::text || s.kind == ValueKind::long_text) size = std::max<SQLULEN>(1, s.width / 2 - 1);
            if (s.kind == ValueKind::decimal) {
                size = 38;
                digits = 0;
            }
            if (!succeeded(SQLBindParameter(statement, static_cast<SQLUSMALLINT>(r * n + i + 1), SQL_PARAM_INPUT, s.c_type,
                                            s.sql_type, size, digits, s.bytes.data() + r * s.width,
                                            static_cast<SQLLEN>(s.width), s.indicator.data() + r)))
                fail(SQL_HANDLE_STMT, statement, "SQLBindParameter");
        }
    }
}

// Makes the slots for a batch as wide as they are now, prepares the batch's statement and
// binds them to it.
void OdbcWriter::bind_batch() {
    size_t row_bytes = 0;
    for (const Slots& s : slots_) row_bytes += s.width + sizeof(SQLLEN);
    batch_ = std::clamp<size_t>(kBatchBytes / std::max<size_t>(row_bytes, 1), 1, kBatchRows);
    // A statement's parameters are numbered in 16 bits, and servers take fewer still.
    if (multi_row_) batch_ = std::clamp<size_t>(std::min(batch_, 30000 / std::max<size_t>(slots_.size(), 1)), 1, kBatchRows);
    for (Slots& s : slots_) {
        s.bytes.assign(batch_ * s.width, 0);
        s.indicator.assign(batch_, SQL_NULL_DATA);
    }
    status_.assign(batch_, 0);
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    stmt_ = SQL_NULL_HSTMT;
    stmt_ = prepared(batch_);
    bind_rows(stmt_, batch_);
}

void OdbcWriter::set_text(size_t column, std::string_view value) {
    Slots* s = &slots_[column];
    bool wide_kind = s->c_type == SQL_C_WCHAR;
    std::u16string units;
    size_t bytes = value.size();
    if (wide_kind) {
        units = wide(value);
        bytes = units.size() * sizeof(char16_t);
    }
    if (bytes + (wide_kind ? 2 : 1) > s->width) {
        // The rows before this one go with the slots as they are; then the slots widen.
        std::vector<SQLLEN> kept;
        std::vector<char> kept_bytes;
        for (Slots& other : slots_) {
            kept.insert(kept.end(), other.indicator.begin() + static_cast<long>(rows_), other.indicator.begin() + static_cast<long>(rows_) + 1);
            kept_bytes.insert(kept_bytes.end(), other.bytes.begin() + static_cast<long>(rows_ * other.width),
                              other.bytes.begin() + static_cast<long>((rows_ + 1) * other.width));
        }
        send();
        std::vector<size_t> old_width;
        for (Slots& other : slots_) old_width.push_back(other.width);
        s->width = std::max(bytes + 2, s->width * 2);
        bind_batch();
        // The values of this row set before it, back in the first row of the new slots.
        size_t at = 0;
        for (size_t i = 0; i < slots_.size(); ++i) {
            slots_[i].indicator[0] = kept[i];
            std::memcpy(slots_[i].bytes.data(), kept_bytes.data() + at, std::min(old_width[i], slots_[i].width));
            at += old_width[i];
        }
        s = &slots_[column];
    }
    char* slot = s->bytes.data() + rows_ * s->width;
    if (wide_kind) std::memcpy(slot, units.data(), bytes);
    else std::memcpy(slot, value.data(), bytes);
    std::memset(slot + bytes, 0, wide_kind ? 2 : 1);
    s->indicator[rows_] = static_cast<SQLLEN>(bytes);
}

void OdbcWriter::insert_row() {
    if (++rows_ == batch_) send();
    for (Slots& s : slots_)
        if (rows_ < batch_) s.indicator[rows_] = SQL_NULL_DATA;
}

// Executes the statement over the rows filled, and empties the slots. A batch not full goes
// as an INSERT of its own rows when the rows are one statement.
void OdbcWriter::send() {
    if (rows_ == 0) return;
    size_t sent = rows_;
    rows_ = 0;
    SQLHSTMT statement = stmt_;
    std::unique_ptr<void, void (*)(void*)> partial(nullptr, [](void* h) { SQLFreeHandle(SQL_HANDLE_STMT, h); });
    if (multi_row_ && sent < batch_) {
        statement = prepared(sent);
        partial.reset(statement);
        bind_rows(statement, sent);
    }
    if (!multi_row_) SQLSetStmtAttrW(statement, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(sent), 0);
    SQLRETURN rc = SQLExecute(statement);
    for (Slots& s : slots_) std::fill(s.indicator.begin(), s.indicator.end(), SQL_NULL_DATA);
    if (!succeeded(rc) && rc != SQL_NO_DATA) fail(SQL_HANDLE_STMT, statement, "SQLExecute");
    if (multi_row_) return;
    for (size_t i = 0; i < sent; ++i)
        if (status_[i] == SQL_PARAM_ERROR) fail(SQL_HANDLE_STMT, statement, "SQLExecute");
}

void OdbcWriter::commit() {
    send();
    if (!succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT))) fail(SQL_HANDLE_DBC, dbc_, "SQLEndTran");
    in_transaction_ = false;
}

}  // namespace

std::unique_ptr<TableWriter> open_odbc_writer(const std::string& dsn, const std::string& user,
                                              const std::string& password) {
    return std::make_unique<OdbcWriter>(dsn, user, password);
}

}  // namespace db
