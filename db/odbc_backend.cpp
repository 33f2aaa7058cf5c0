// The ODBC backend: any data source the driver manager knows (odbc.ini), reached through
// its wide (UTF-16) calls.
//
// What it keeps true:
// (1) Text crosses in Windows-1251: query texts are widened on the way out, values and
//     messages narrowed on the way in (a character with no Windows-1251 form becomes '?').
// (2) A value reads the same whatever the driver: null as the empty text, numbers in plain
//     decimal form with '.' as the decimal point, dates as YYYY-MM-DD, timestamps as
//     YYYY-MM-DD HH:MM:SS with the fraction the driver gives (.5, .123456), either with
//     " BC" for a year before the first, times of day as the driver writes them; through
//     PostgreSQL, dates and timestamps as the server writes them, a zoned one with its
//     offset (2024-01-15 05:30:00.5+00), since its driver's own reading loses it.
// (3) Every failure raises db::Error with the driver's diagnostics (SQLSTATE: message), and
//     no message ever holds the password, even when a driver echoes the connection string.
// (4) A cursor keeps its connection alive, so handles are always freed child first.

#include "odbc_api.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/database.h"
#include "db/decimal_text.h"
#include "db/odbc_catalogue.h"
#include "db/odbc_driver_library.h"
#include "db/odbc_text.h"
#include "toolkit/codepage.h"
#include "toolkit/platform.h"

namespace db {

namespace {

using WideText = std::vector<SQLWCHAR>;

// A NUL-terminated wide buffer for a Windows-1251 text.
WideText widen(const std::string& cp1251_text) {
    std::u16string units = odbc::utf16_from_utf8(utf8_from_cp1251(cp1251_text));
    WideText out(units.begin(), units.end());
    out.push_back(0);
    return out;
}

std::string utf8_from_wide(const SQLWCHAR* text, size_t count) {
    return odbc::utf8_from_utf16(std::u16string(text, text + count));
}

// Overwrites a buffer that held the password; volatile so the stores are not dropped as
// dead before the buffer is freed.
void wipe(WideText& buffer) {
    volatile SQLWCHAR* p = buffer.data();
    for (size_t i = 0; i < buffer.size(); ++i) p[i] = 0;
}

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A driver without wide entry points (SQLite's) has our texts converted by the driver
// manager in the calling thread's character type, which in the C locale keeps only the low
// byte of each unit: "клиенты" arrives as ":;85=BK". For the length of each call into the
// driver the thread's character type is UTF-8, the narrow form such drivers speak; the
// program's own locale is untouched.
class Utf8Calls {
public:
    Utf8Calls() : previous_(os_thread_text_utf8()) {}
    ~Utf8Calls() { os_thread_text_back(previous_); }
    Utf8Calls(const Utf8Calls&) = delete;
    Utf8Calls& operator=(const Utf8Calls&) = delete;

private:
    void* previous_;
};

// The password in both forms a message can hold it: as text reaches us from the driver
// (UTF-8, before narrowing) and as the front end shows it (Windows-1251, after).
struct Secret {
    std::string utf8;
    std::string cp1251;
};

std::string text_from_utf8_literal(const char8_t* text) {
    return cp1251_from_utf8(reinterpret_cast<const char*>(text));
}

// Every diagnostic record of a handle, one "SQLSTATE: message" line each, scrubbed.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle, const Secret& secret) {
    std::string text;
    for (SQLSMALLINT record = 1; record <= 20; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        WideText message(512);
        SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                      static_cast<SQLSMALLINT>(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.resize(static_cast<size_t>(length) + 1);
            rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!succeeded(rc)) break;
        size_t count = std::min(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)),
                                message.size() - 1);
        std::string line = utf8_from_wide(message.data(), count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
            line.pop_back();  // client libraries end their messages with a line feed
        if (!text.empty()) text += '\n';
        text += utf8_from_wide(state, 5) + ": " + line;
    }
    text = odbc::scrub_secret(std::move(text), secret.utf8);
    return odbc::scrub_secret(cp1251_from_utf8(text), secret.cp1251);
}

[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const char* call, const Secret& secret) {
    Utf8Calls utf8;
    std::string text = handle ? diagnostics(type, handle, secret) : std::string();
    if (text.empty()) text = text_from_utf8_literal(u8"Ошибка ODBC без сообщения драйвера: ") + call;
    throw Error(text);
}

// One ODBC handle, freed with its kind.
class Handle {
public:
    Handle(SQLSMALLINT type, SQLHANDLE parent, const Secret& secret) : type_(type) {
        if (!succeeded(SQLAllocHandle(type, parent, &handle_))) {
            handle_ = SQL_NULL_HANDLE;
            // The parent's diagnostics say why (an environment has none to ask).
            fail(type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV, parent, "SQLAllocHandle", secret);
        }
    }
    ~Handle() {
        if (handle_) SQLFreeHandle(type_, handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    SQLHANDLE get() const { return handle_; }

private:
    SQLSMALLINT type_;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The environment and the open connection; disconnects before its handles go.
struct Connection {
    explicit Connection(Secret s) : secret(std::move(s)), env(SQL_HANDLE_ENV, SQL_NULL_HANDLE, secret) {
        // The version must be declared before a connection handle can be made.
        if (!succeeded(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
            fail(SQL_HANDLE_ENV, env.get(), "SQLSetEnvAttr", secret);
        dbc = std::make_unique<Handle>(SQL_HANDLE_DBC, env.get(), secret);
    }
    ~Connection() {
        if (connected) SQLDisconnect(dbc->get());
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Secret secret;
    Handle env;
    std::unique_ptr<Handle> dbc;
    bool connected = false;
};

// How a column's values are read and written out.
enum class Kind { text, number, date, timestamp };

Kind kind_of(SQLSMALLINT sql_type) {
    switch (sql_type) {
    case SQL_NUMERIC: case SQL_DECIMAL: case SQL_INTEGER: case SQL_SMALLINT: case SQL_TINYINT:
    case SQL_BIGINT: case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE:
        return Kind::number;
    case SQL_TYPE_DATE: case SQL_DATE:
        return Kind::date;
    // A time of day is read as the driver's text, which keeps its fraction: the time
    // structure of the interface has none.
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP:
        return Kind::timestamp;
    default:
        return Kind::text;
    }
}

// A result column as the driver describes it, and how the cursor reads it.
struct ColumnType {
    Kind kind;
    SQLSMALLINT sql_type;
    SQLULEN size;  // the driver's column size: characters of a text, digits of a number
};

// The texts of values, one form whatever the driver (see (2) above): ISO dates and times,
// a timestamp's fraction to its last significant digit, and " BC" after a year before the
// first (which drivers give as a negative year), as the databases write them themselves.
// v in exactly width decimal digits (leading zeros), without a formatting call: a table's
// dates are formatted once per value.
void append_digits(std::string& out, unsigned v, int width) {
    char digits[10];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    out.append(digits, static_cast<size_t>(width));
}

void append_date(std::string& out, int year, unsigned month, unsigned day) {
    append_digits(out, static_cast<unsigned>(year < 0 ? -year : year) % 10000, 4);
    out += '-';
    append_digits(out, month % 100, 2);
    out += '-';
    append_digits(out, day % 100, 2);
}

// The texts are appended to out, which the cursor reuses from row to row.
void append_date_text(std::string& out, const SQL_DATE_STRUCT& d) {
    append_date(out, d.year, d.month, d.day);
    if (d.year < 0) out += " BC";
}

void append_timestamp_text(std::string& out, const SQL_TIMESTAMP_STRUCT& t) {
    append_date(out, t.year, t.month, t.day);
    out += ' ';
    append_digits(out, t.hour % 100, 2);
    out += ':';
    append_digits(out, t.minute % 100, 2);
    out += ':';
    append_digits(out, t.second % 100, 2);
    if (t.fraction) {
        // Nanoseconds, without the zeros after the last significant digit.
        unsigned fraction = static_cast<unsigned>(t.fraction % 1000000000u);
        int width = 9;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --width;
        }
        out += '.';
        append_digits(out, fraction, width);
    }
    if (t.year < 0) out += " BC";
}

// A number's text as the layer delivers it: '.' for the point and no exponent.
void normalise_number(std::string& text) {
    // A driver that formats numbers by its locale writes a decimal comma; numbers have no
    // other use for one.
    for (char& c : text)
        if (c == ',') c = '.';
    // Floating-point types come with an exponent from some drivers (PostgreSQL's 1e-07,
    // SQLite's 1.0e-07 for any number); the layer delivers every number in plain form.
    make_plain_decimal(text);
}

// Whether a statement's rows are fetched in blocks: on unless TREVIK_ODBC_BLOCKS=0, the
// way back to one row per call for a driver whose arrays misbehave in a way it does not
// report.
bool blocks_wanted() {
    static const bool wanted = [] {
        const char* v = std::getenv("TREVIK_ODBC_BLOCKS");
        return !(v && std::string(v) == "0");
    }();
    return wanted;
}

// The most bytes the bound arrays of one statement take, and the most rows of a block: a
// block of a few hundred rows costs one call and one round trip to the server where a row
// at a time costs one of each per row, while more rows gain nothing measurable.
constexpr size_t kBlockBytes = 1 << 20;
constexpr size_t kMostBlockRows = 512;
// Wider text columns are not bound: their values are read piece by piece (SQLGetData).
constexpr SQLULEN kMostBoundCharacters = 4000;

class OdbcCursor : public Cursor {
public:
    OdbcCursor(std::shared_ptr<Connection> connection, std::unique_ptr<Handle> statement,
               std::vector<ColumnType> types)
        : connection_(std::move(connection)), statement_(std::move(statement)), types_(std::move(types)) {
        row_.resize(types_.size());
        utf8_.resize(types_.size());
        if (types_.empty()) {
            eof_ = true;  // a statement without a result set: nothing to fetch
            return;
        }
        if (blocks_wanted()) bind();
        fetch();
    }

    bool eof() const override { return eof_; }
    int field_count() const override { return static_cast<int>(types_.size()); }
    std::string value(int i) const override {
        if (eof_ || i < 0 || i >= static_cast<int>(row_.size())) return std::string();
        return decoded(static_cast<size_t>(i));
    }
    // The row's own text: no copy, valid until next(). A bound number already in plain
    // form is the driver's own text in the block, which the driver ends with a NUL.
    std::string_view view(int i) override {
        if (eof_ || i < 0 || i >= static_cast<int>(row_.size())) return std::string_view("", 0);
        size_t c = static_cast<size_t>(i);
        if (c < pending_.size() && pending_[c] && types_[c].kind == Kind::number) {
            std::string_view plain = plain_bound_number(c);
            if (plain.data()) return plain;
        }
        return decoded(c);
    }
    // A text goes into its field from the driver's own Unicode, so that a character
    // Windows-1251 lacks is written and counted as codepage.h says, as over SQLite. A bound
    // text of the block goes from the driver's units into the field in one pass, without
    // the UTF-8 or Windows-1251 texts that nothing else asks for.
    FieldText cp866_field(int i, char* out, size_t room) override {
        size_t c = static_cast<size_t>(i);
        if (eof_ || i < 0 || c >= types_.size() || types_[c].kind != Kind::text) return Cursor::cp866_field(i, out, room);
        if (c < pending_.size() && pending_[c]) {
            const Bound& b = bound_[c];
            SQLLEN length = b.lengths[at_];
            size_t units = length == SQL_NULL_DATA ? 0 : static_cast<size_t>(length) / sizeof(SQLWCHAR);
            if (length != SQL_NO_TOTAL && units <= static_cast<size_t>(b.element) / sizeof(SQLWCHAR) - 1)
                return cp866_field_from_utf16(
                    reinterpret_cast<const char16_t*>(b.data.data() + at_ * static_cast<size_t>(b.element)), units, out,
                    room);
            decoded(c);  // longer than the array: read whole first
        }
        const std::string& text = utf8_[c];
        return cp866_field_from_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out, room);
    }
    void next() override {
        if (!eof_) fetch();
    }

private:
    // One column's array of a block: rows values of element bytes each, and their lengths.
    struct Bound {
        SQLSMALLINT c_type = SQL_C_WCHAR;
        SQLLEN element = 0;
        std::vector<unsigned char> data;
        std::vector<SQLLEN> lengths;
    };

    [[noreturn]] void fail_here(const char* call) const {
        fail(SQL_HANDLE_STMT, statement_->get(), call, connection_->secret);
    }

    // Binds every column to an array and asks for blocks of rows. Left unbound (a row at a
    // time through SQLGetData, as before) when a column is too wide or of unknown width
    // for an array, or when the driver refuses a step: a driver that cannot fetch blocks
    // sets the block to one row, or fails the attribute, and either way the rows still come.
    void bind() {
        std::vector<Bound> bound(types_.size());
        size_t row_bytes = 0;
        for (size_t i = 0; i < types_.size(); ++i) {
            const ColumnType& t = types_[i];
            Bound& b = bound[i];
            switch (t.kind) {
            case Kind::date: b.c_type = SQL_C_TYPE_DATE; b.element = sizeof(SQL_DATE_STRUCT); break;
            case Kind::timestamp: b.c_type = SQL_C_TYPE_TIMESTAMP; b.element = sizeof(SQL_TIMESTAMP_STRUCT); break;
            case Kind::number:
                // Digits, sign, point and a driver's exponent, as narrow text.
                b.c_type = SQL_C_CHAR;
                b.element = static_cast<SQLLEN>(std::max<SQLULEN>(t.size + 3, 64));
                break;
            case Kind::text:
                if (t.size == 0 || t.size > kMostBoundCharacters || t.sql_type == SQL_LONGVARCHAR ||
                    t.sql_type == SQL_WLONGVARCHAR || t.sql_type == SQL_LONGVARBINARY)
                    return;
                // Two units a character (a pair outside the first plane; two hex digits a
                // byte of a binary value), and the NUL.
                b.c_type = SQL_C_WCHAR;
                b.element = static_cast<SQLLEN>((2 * t.size + 1) * sizeof(SQLWCHAR));
                break;
            }
            row_bytes += static_cast<size_t>(b.element) + sizeof(SQLLEN);
        }
        size_t rows = std::clamp<size_t>(kBlockBytes / std::max<size_t>(row_bytes, 1), 1, kMostBlockRows);
        SQLHSTMT s = statement_->get();
        if (!succeeded(SQLSetStmtAttr(s, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)))
            return;
        if (!succeeded(SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0))) rows = 1;
        SQLULEN granted = 1;
        if (rows > 1 && succeeded(SQLGetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) && granted >= 1)
            rows = std::min<size_t>(rows, granted);
        status_.assign(rows, SQL_ROW_NOROW);
        if (!succeeded(SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0)) ||
            !succeeded(SQLSetStmtAttr(s, SQL_ATTR_ROW_STATUS_PTR, status_.data(), 0))) {
            unbind();
            return;
        }
        for (size_t i = 0; i < bound.size(); ++i) {
            Bound& b = bound[i];
            b.data.assign(rows * static_cast<size_t>(b.element), 0);
            b.lengths.assign(rows, 0);
            if (!succeeded(SQLBindCol(s, static_cast<SQLUSMALLINT>(i + 1), b.c_type, b.data.data(), b.element,
                                      b.lengths.data()))) {
                unbind();
                return;
            }
        }
        bound_ = std::move(bound);
        pending_.assign(bound_.size(), false);
        block_rows_ = rows;
    }

    // Back to a row at a time, nothing bound.
    void unbind() {
        SQLHSTMT s = statement_->get();
        SQLFreeStmt(s, SQL_UNBIND);
        SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(s, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        status_.clear();
        bound_.clear();
        pending_.clear();
        block_rows_ = 0;
    }

    // Moves to the next row and reads it whole: drivers need not serve columns out of
    // order or twice, while the run may read them so.
    void fetch() {
        Utf8Calls utf8;
        if (block_rows_) {
            // The next row of the block, or the next block.
            for (;;) {
                if (++at_ < fetched_) {
                    SQLUSMALLINT st = status_[at_];
                    if (st == SQL_ROW_NOROW) continue;
                    if (st == SQL_ROW_ERROR) fail_here("SQLFetch");
                    // Texts and numbers are decoded when asked for (decoded, view,
                    // cp866_field), the rest now.
                    for (size_t i = 0; i < bound_.size(); ++i) {
                        pending_[i] = types_[i].kind == Kind::text || types_[i].kind == Kind::number;
                        if (!pending_[i]) read_bound(i);
                    }
                    return;
                }
                fetched_ = 0;
                at_ = static_cast<SQLULEN>(-1);
                SQLRETURN rc = SQLFetch(statement_->get());
                if (rc == SQL_NO_DATA) break;
                if (!succeeded(rc)) fail_here("SQLFetch");
            }
            eof_ = true;
            return;
        }
        SQLRETURN rc = SQLFetch(statement_->get());
        if (rc == SQL_NO_DATA) {
            eof_ = true;
            return;
        }
        if (!succeeded(rc)) fail_here("SQLFetch");
        for (size_t i = 0; i < types_.size(); ++i) {
            if (types_[i].kind == Kind::text) {
                utf8_[i] = read_utf8(static_cast<SQLUSMALLINT>(i + 1));
                row_[i] = cp1251_from_utf8(utf8_[i]);
            } else {
                row_[i] = read_column(static_cast<SQLUSMALLINT>(i + 1), types_[i].kind);
            }
        }
    }

    // Column i's text in row_[i] (and a text's UTF-8 in utf8_[i]), decoded first if the
    // block's row has not been yet.
    const std::string& decoded(size_t i) const {
        if (i < pending_.size() && pending_[i]) {
            pending_[i] = false;
            const_cast<OdbcCursor*>(this)->read_bound(i);
        }
        return row_[i];
    }

    // Number column i of the block's current row as the driver wrote it, when that is
    // already the layer's text (whole, no decimal comma, no exponent: what normalise_number
    // leaves alone); a view without data otherwise, for read_bound to make.
    std::string_view plain_bound_number(size_t i) const {
        const Bound& b = bound_[i];
        SQLLEN length = b.lengths[at_];
        if (length == SQL_NULL_DATA) return std::string_view("", 0);
        if (length == SQL_NO_TOTAL || length < 0 || length >= b.element) return std::string_view();
        const char* p = reinterpret_cast<const char*>(b.data.data() + at_ * static_cast<size_t>(b.element));
        for (SQLLEN k = 0; k < length; ++k)
            if (p[k] == ',' || (p[k] | 0x20) == 'e') return std::string_view();
        return std::string_view(p, static_cast<size_t>(length));
    }

    // Column i of the block's current row into row_[i], a text also into utf8_[i].
    void read_bound(size_t i) {
        const Bound& b = bound_[i];
        std::string& out = row_[i];
        SQLLEN length = b.lengths[at_];
        const unsigned char* p = b.data.data() + at_ * static_cast<size_t>(b.element);
        out.clear();
        utf8_[i].clear();
        if (length == SQL_NULL_DATA) return;
        switch (types_[i].kind) {
        case Kind::date: append_date_text(out, *reinterpret_cast<const SQL_DATE_STRUCT*>(p)); return;
        case Kind::timestamp:
            append_timestamp_text(out, *reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(p));
            return;
        case Kind::number: {
            size_t room = static_cast<size_t>(b.element) - 1;
            bool whole = length != SQL_NO_TOTAL && static_cast<size_t>(length) <= room;
            if (whole || !refetch(i, out))
                out.assign(reinterpret_cast<const char*>(p), whole ? static_cast<size_t>(length) : room);
            normalise_number(out);
            return;
        }
        case Kind::text: {
            size_t room = static_cast<size_t>(b.element) / sizeof(SQLWCHAR) - 1;
            bool whole = length != SQL_NO_TOTAL && static_cast<size_t>(length) / sizeof(SQLWCHAR) <= room;
            std::string& utf8 = utf8_[i];
            if (!whole && refetch(i, utf8)) {
                out = cp1251_from_utf8(utf8);
                return;
            }
            const SQLWCHAR* units = reinterpret_cast<const SQLWCHAR*>(p);
            odbc::append_utf8_from_utf16(utf8, reinterpret_cast<const char16_t*>(units),
                                         whole ? static_cast<size_t>(length) / sizeof(SQLWCHAR) : room);
            append_cp1251_from_utf8(out, reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
            return;
        }
        }
    }

    // A value longer than the array holds (a database that does not keep values to its
    // declared sizes, as SQLite does not) read whole into out from the row, positioned in
    // the block, in UTF-8 (a number's text is the same in either). False, with out
    // untouched, where the driver cannot position in a block (SQLite's cannot): the value
    // then keeps what the array holds, twice the characters the column's size gives, which
    // is still longer than the field made for that size, so the field is cut, and counted as
    // cut, as with the whole value.
    bool refetch(size_t i, std::string& out) {
        if (!can_position_) return false;
        if (!succeeded(SQLSetPos(statement_->get(), static_cast<SQLSETPOSIROW>(at_ + 1), SQL_POSITION,
                                 SQL_LOCK_NO_CHANGE))) {
            can_position_ = false;
            return false;
        }
        out = read_utf8(static_cast<SQLUSMALLINT>(i + 1));
        return true;
    }

    std::string read_column(SQLUSMALLINT column, Kind kind) const {
        SQLLEN indicator = 0;
        switch (kind) {
        case Kind::date: {
            SQL_DATE_STRUCT d{};
            get(column, SQL_C_TYPE_DATE, &d, sizeof d, &indicator);
            std::string out;
            if (indicator != SQL_NULL_DATA) append_date_text(out, d);
            return out;
        }
        case Kind::timestamp: {
            SQL_TIMESTAMP_STRUCT t{};
            get(column, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator);
            std::string out;
            if (indicator != SQL_NULL_DATA) append_timestamp_text(out, t);
            return out;
        }
        case Kind::number: {
            std::string text = read_text(column);
            normalise_number(text);
            return text;
        }
        case Kind::text:
            break;
        }
        return read_text(column);
    }

    void get(SQLUSMALLINT column, SQLSMALLINT c_type, void* target, SQLLEN size, SQLLEN* indicator) const {
        if (!succeeded(SQLGetData(statement_->get(), column, c_type, target, size, indicator)))
            fail_here("SQLGetData");
    }

    // A text value in Windows-1251, as the layer delivers texts.
    std::string read_text(SQLUSMALLINT column) const { return cp1251_from_utf8(read_utf8(column)); }
    // A text value in UTF-8, read in as many pieces as it takes; the pieces are joined
    // before decoding so that a surrogate pair split between two pieces stays one character.
    std::string read_utf8(SQLUSMALLINT column) const {
        constexpr size_t kUnits = 2048;
        SQLWCHAR piece[kUnits];
        std::u16string units;
        for (;;) {
            SQLLEN indicator = 0;
            SQLRETURN rc = SQLGetData(statement_->get(), column, SQL_C_WCHAR, piece, sizeof piece, &indicator);
            if (rc == SQL_NO_DATA) break;
            if (!succeeded(rc)) fail_here("SQLGetData");
            if (indicator == SQL_NULL_DATA) return std::string();
            size_t room = kUnits - 1;  // one unit goes to the terminating NUL
            size_t count = room;
            if (indicator == SQL_NO_TOTAL) {
                // Length unknown: a full piece when more follows, else up to the NUL.
                if (rc == SQL_SUCCESS) count = std::find(piece, piece + room, SQLWCHAR(0)) - piece;
            } else if (static_cast<size_t>(indicator) / sizeof(SQLWCHAR) <= room) {
                count = static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
            }
            units.append(piece, piece + count);
            if (rc == SQL_SUCCESS || count < room) break;
        }
        return odbc::utf8_from_utf16(units);
    }

    std::shared_ptr<Connection> connection_;
    std::unique_ptr<Handle> statement_;
    std::vector<ColumnType> types_;
    mutable std::vector<std::string> row_;   // the current row's values
    mutable std::vector<std::string> utf8_;  // its texts as the driver gave them (columns of kind text)
    bool eof_ = false;
    // Block fetch (block_rows_ > 0): the bound arrays, the rows the last fetch filled and
    // their states, and the current row's index in them.
    std::vector<Bound> bound_;
    std::vector<SQLUSMALLINT> status_;
    size_t block_rows_ = 0;
    SQLULEN fetched_ = 0;
    SQLULEN at_ = static_cast<SQLULEN>(-1);
    mutable std::vector<bool> pending_;  // a bound text of the current row not decoded yet
    bool can_position_ = true;  // until SQLSetPos has failed once
};

// The upper-case first word of a type name: "NUMBER" of "NUMBER(12,2)".
std::string type_word(const std::string& name) {
    std::string word;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') break;
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return word;
}

// A wide text a driver wrote into a buffer of units: up to its NUL, or the whole buffer.
std::string narrow_units(const SQLWCHAR* units, size_t room) {
    size_t n = std::find(units, units + room, SQLWCHAR(0)) - units;
    return cp1251_from_utf8(utf8_from_wide(units, n));
}

class OdbcBackend : public Backend {
public:
    explicit OdbcBackend(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {
        quote_ = info_text(SQL_IDENTIFIER_QUOTE_CHAR);
        server_text_dates_ = type_word(info_text(SQL_DBMS_NAME)) == "POSTGRESQL";
        escape_ = info_text(SQL_SEARCH_PATTERN_ESCAPE);
        narrow_only_ = odbc::driver_lacks_wide_calls(info_text(SQL_DRIVER_NAME));
        // The current database (MariaDB's catalog), so that the tables of the others the
        // login may see are not listed; a driver without one leaves it empty.
        SQLWCHAR name[256] = {};
        SQLINTEGER length = 0;
        if (succeeded(SQLGetConnectAttrW(connection_->dbc->get(), SQL_ATTR_CURRENT_CATALOG, name, sizeof name - 2,
                                         &length)))
            catalog_ = narrow_units(name, 255);
    }

    std::unique_ptr<Cursor> execute(const std::string& sql) override {
        Utf8Calls utf8;
        auto statement = new_statement();
        // A result read once, forward, and never changed: what lets a driver hand it over
        // as it comes instead of keeping it whole (some also need a keyword of their own
        // in the connection string, see README). Drivers that know no better ignore it.
        SQLSetStmtAttr(statement->get(), SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
        SQLSetStmtAttr(statement->get(), SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
        WideText text = widen(sql);
        if (server_text_dates_) return execute_with_server_dates(std::move(statement), text);
        SQLRETURN rc = SQLExecDirectW(statement->get(), text.data(), SQL_NTS);
        if (!succeeded(rc) && rc != SQL_NO_DATA) fail_on(*statement, "SQLExecDirect");
        return cursor_of(std::move(statement));
    }

    std::unique_ptr<Cursor> list_tables() override {
        Utf8Calls utf8;
        auto statement = new_statement();
        WideText catalog = widen(catalog_);
        WideText types = widen("TABLE,VIEW");
        if (!succeeded(SQLTablesW(statement->get(), catalog_.empty() ? nullptr : catalog.data(), SQL_NTS, nullptr, 0,
                                  nullptr, 0, types.data(), SQL_NTS)))
            fail_on(*statement, "SQLTables");
        std::unique_ptr<Cursor> rows = cursor_of(std::move(statement));
        std::vector<std::vector<std::string>> names;
        for (; !rows->eof(); rows->next()) names.push_back({rows->value(2)});
        return std::make_unique<ListCursor>(1, std::move(names));
    }

    std::unique_ptr<Cursor> list_columns(const std::string& table) override {
        Utf8Calls utf8;
        auto statement = new_statement();
        WideText catalog = widen(catalog_);
        WideText pattern = widen(odbc::literal_pattern(table, escape_));
        if (!succeeded(SQLColumnsW(statement->get(), catalog_.empty() ? nullptr : catalog.data(), SQL_NTS, nullptr, 0,
                                   pattern.data(), SQL_NTS, nullptr, 0)))
            fail_on(*statement, "SQLColumns");
        std::unique_ptr<Cursor> rows = cursor_of(std::move(statement));
        std::vector<std::vector<std::string>> columns;
        for (; !rows->eof(); rows->next()) {
            // A driver that ignores the escape matches more names than the one asked for.
            if (rows->value(2) != table) continue;
            odbc::CatalogueColumn c = odbc::catalogue_column(std::atoi(rows->value(4).c_str()), rows->value(5),
                                                             rows->value(6), rows->value(8));
            std::string name = rows->value(3);
            cp1251_upper(name.data());
            std::string position = rows->field_count() >= 17 ? rows->value(16) : std::string();
            columns.push_back({position, name, c.type, c.width, c.scale, c.precision});
        }
        // In column order: drivers give it already, the position where they report it.
        std::stable_sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) {
            return std::atol(a[0].c_str()) < std::atol(b[0].c_str());
        });
        return std::make_unique<ListCursor>(6, std::move(columns));
    }

    // A driver without wide entry points gets names in UTF-8 (Utf8Calls), which is its own
    // narrow form only for some (SQLite's): letters beyond ASCII may reach another as
    // other characters, so that a table of that name is not found.
    bool may_garble_name(const std::string& name) const override {
        if (!narrow_only_) return false;
        for (char c : name)
            if (static_cast<unsigned char>(c) >= 0x80) return true;
        return false;
    }

    std::string quote_identifier(const std::string& name) const override {
        // A blank quote character is the driver's word for "identifiers cannot be quoted":
        // a plain name goes as it is, any other would change what the statement says.
        if (quote_.empty() || quote_ == " ") {
            bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
            for (char c : name) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
            if (!plain) throw Error(text_from_utf8_literal(u8"Драйвер не заключает имена в кавычки: ") + name);
            return name;
        }
        std::string out = quote_;
        for (char c : name) {
            out += c;
            if (quote_.size() == 1 && c == quote_[0]) out += c;
        }
        return out + quote_;
    }

private:
    std::unique_ptr<Handle> new_statement() {
        return std::make_unique<Handle>(SQL_HANDLE_STMT, connection_->dbc->get(), connection_->secret);
    }

    [[noreturn]] void fail_on(const Handle& statement, const char* call) const {
        fail(SQL_HANDLE_STMT, statement.get(), call, connection_->secret);
    }

    // PostgreSQL's driver hands a timestamptz over converted into the session's zone with
    // its offset dropped, a date before the first year without its era, and a year past
    // 9999 as some other moment, so none would reach the file as the database holds it.
    // The server's own text of the value keeps them (2024-01-15 05:30:00.5+00, 0044-03-15
    // BC): a result with such columns is read through a query that casts each of them to
    // text, around the statement as it was given, with the names the driver describes,
    // quoted, as the columns' labels. A statement without them runs as it is.
    // The text has a declared length, so that the column is bound in the block's arrays
    // like the others: a plain text is a long value to the driver, which would leave the
    // whole result to come a row at a time. The longest a date or timestamp writes,
    // "294276-12-31 23:59:59.999999+14:59:59 BC", is 40 characters.
    static constexpr const char16_t* kServerDateCharacters = u"48";
    std::unique_ptr<Cursor> execute_with_server_dates(std::unique_ptr<Handle> statement, WideText& text) {
        SQLSMALLINT columns = 0;
        if (!succeeded(SQLPrepareW(statement->get(), text.data(), SQL_NTS)) ||
            !succeeded(SQLNumResultCols(statement->get(), &columns))) {
            // A statement the server refuses: run as given, it fails with the server's own
            // diagnostics (and the driver lets go of the refused preparation).
            SQLRETURN rc = SQLExecDirectW(statement->get(), text.data(), SQL_NTS);
            if (!succeeded(rc) && rc != SQL_NO_DATA) fail_on(*statement, "SQLExecDirect");
            return cursor_of(std::move(statement));
        }
        std::u16string list, positions;
        bool dated = false;
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            if (!succeeded(SQLDescribeColW(statement->get(), static_cast<SQLUSMALLINT>(c), name, 255, &length, &type,
                                           &size, &digits, &nullable)))
                fail_on(*statement, "SQLDescribeCol");
            std::u16string quoted = u"\"";
            for (SQLSMALLINT i = 0; i < length && i < 255; ++i) {
                quoted += static_cast<char16_t>(name[i]);
                if (name[i] == u'"') quoted += u'"';
            }
            quoted += u'"';
            bool date_time = type == SQL_TYPE_DATE || type == SQL_TYPE_TIMESTAMP || type == SQL_DATE ||
                             type == SQL_TIMESTAMP;
            std::string position = std::to_string(c);
            std::u16string inner = u"q.c" + std::u16string(position.begin(), position.end());
            if (c > 1) {
                list += u", ";
                positions += u", ";
            }
            positions += inner.substr(2);
            list += (date_time ? u"CAST(" + inner + u" AS varchar(" + kServerDateCharacters + u"))" : inner) +
                    u" AS " + quoted;
            dated = dated || date_time;
        }
        if (dated) {
            // The columns are reached by position (q(c1, c2, ...)): a result may hold two of
            // one name, and the names it gives are only the outer query's labels. The
            // statement ends a line, so that a comment at its end stays its own.
            std::u16string wrapped = u"SELECT " + list + u" FROM (" +
                                     std::u16string(text.begin(), text.end() - 1) + u"\n) AS q(" + positions + u")";
            WideText query(wrapped.begin(), wrapped.end());
            query.push_back(0);
            // Prepared on the same statement, which frees what the driver kept of the first.
            if (!succeeded(SQLPrepareW(statement->get(), query.data(), SQL_NTS))) fail_on(*statement, "SQLPrepare");
        }
        SQLRETURN rc = SQLExecute(statement->get());
        if (!succeeded(rc) && rc != SQL_NO_DATA) fail_on(*statement, "SQLExecute");
        return cursor_of(std::move(statement));
    }

    std::string info_text(SQLUSMALLINT item) const {
        SQLWCHAR text[256] = {};
        SQLSMALLINT length = 0;
        if (!succeeded(SQLGetInfoW(connection_->dbc->get(), item, text, sizeof text - 2, &length))) return std::string();
        return narrow_units(text, 255);
    }

    // The result of an executed statement: how each column is read, from the type the
    // driver reports and the type's name (a driver that does not know NUMBER reports it as
    // text, yet its values are numbers).
    std::unique_ptr<Cursor> cursor_of(std::unique_ptr<Handle> statement) {
        SQLSMALLINT columns = 0;
        if (!succeeded(SQLNumResultCols(statement->get(), &columns))) fail_on(*statement, "SQLNumResultCols");
        std::vector<ColumnType> types;
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            SQLSMALLINT type = 0, digits = 0, nullable = 0, name_length = 0;
            SQLULEN size = 0;
            if (!succeeded(SQLDescribeColW(statement->get(), static_cast<SQLUSMALLINT>(c), nullptr, 0, &name_length,
                                           &type, &size, &digits, &nullable)))
                fail_on(*statement, "SQLDescribeCol");
            Kind kind = kind_of(type);
            if (kind == Kind::text) {
                SQLWCHAR name[64] = {};
                SQLSMALLINT length = 0;
                if (succeeded(SQLColAttributeW(statement->get(), static_cast<SQLUSMALLINT>(c), SQL_DESC_TYPE_NAME, name,
                                               sizeof name - 2, &length, nullptr))) {
                    std::string word = type_word(narrow_units(name, 63));
                    if (word == "NUMBER" || word == "NUMERIC" || word == "DECIMAL") kind = Kind::number;
                }
            }
            types.push_back({kind, type, size});
        }
        return std::make_unique<OdbcCursor>(connection_, std::move(statement), std::move(types));
    }

    std::shared_ptr<Connection> connection_;
    std::string quote_;    // SQL_IDENTIFIER_QUOTE_CHAR
    std::string escape_;   // SQL_SEARCH_PATTERN_ESCAPE
    std::string catalog_;  // the current catalog, or empty
    bool server_text_dates_ = false;  // dates and timestamps read as the server's text (PostgreSQL)
    bool narrow_only_ = false;        // the driver has no wide entry points
};

}  // namespace

std::unique_ptr<Backend> open_odbc(const std::string& source, const std::string& user,
                                   const std::string& password) {
    Utf8Calls utf8;
    // The keys the string already has, compared as drivers compare them, without case.
    std::string text;
    bool has_uid = false;
    if (is_odbc_connection_string(source)) {
        text = utf8_from_cp1251(source);
        for (const std::string& key : odbc::connection_keys(text)) {
            if (key == "PWD" || key == "PASSWORD")
                throw Error(text_from_utf8_literal(u8"Строка соединения не должна содержать пароль (") + key +
                            text_from_utf8_literal(u8"): укажите его после имени пользователя, через /"));
            if (key == "UID" || key == "USER" || key == "USER ID") has_uid = true;
        }
        if (!text.empty() && text.back() != ';') text += ';';
    } else {
        text = "DSN=" + odbc::connection_value(utf8_from_cp1251(source)) + ";";
    }
    Secret secret{utf8_from_cp1251(password), password};
    auto connection = std::make_shared<Connection>(secret);

    // An empty user name or password is left out, so that the data source's own (from
    // odbc.ini, or the string's) applies.
    if (!user.empty() && !has_uid) text += "UID=" + odbc::connection_value(utf8_from_cp1251(user)) + ";";
    if (!password.empty()) text += "PWD=" + odbc::connection_value(secret.utf8) + ";";
    std::u16string units = odbc::utf16_from_utf8(text);
    WideText in(units.begin(), units.end());
    in.push_back(0);
    std::fill(units.begin(), units.end(), u'\0');
    std::fill(text.begin(), text.end(), '\0');

    SQLSetConnectAttrW(connection->dbc->get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
    SQLRETURN rc = SQLDriverConnectW(connection->dbc->get(), nullptr, in.data(), SQL_NTS, nullptr, 0, nullptr,
                                     SQL_DRIVER_NOPROMPT);
    wipe(in);
    if (!succeeded(rc)) fail(SQL_HANDLE_DBC, connection->dbc->get(), "SQLDriverConnect", connection->secret);
    connection->connected = true;
    return std::make_unique<OdbcBackend>(std::move(connection));
}

}  // namespace db
