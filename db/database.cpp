// The database layer's front: the connection string, choosing a backend, and the
// connection and query objects the export run drives.
//
// The objects keep the guarantees the run relies on: the connection string read back is
// the one set; closing a closed query is harmless; a closed query is at end of data; every
// failure, including misuse (a query opened without a connection, a field read past the
// last row), raises db::Error rather than crashing.

#include "app/database.h"

#include <algorithm>

#include "toolkit/codepage.h"
#include "toolkit/platform.h"

#include <cctype>
#include <cstring>

namespace db {

namespace {

std::string trim_blanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

std::string lower_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ends_with(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && lower_ascii(s.substr(s.size() - n)) == tail;
}

}  // namespace

bool is_odbc_connection_string(const std::string& source) {
    size_t i = 0;
    while (i < source.size() && (source[i] == ' ' || source[i] == '\t')) ++i;
    if (i == source.size() || !std::isalpha(static_cast<unsigned char>(source[i]))) return false;
    while (i < source.size() && (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == ' ' ||
                                 source[i] == '_' || source[i] == '-'))
        ++i;
    return i < source.size() && source[i] == '=';
}

bool names_sqlite_file(const std::string& source) {
    std::string path = utf8_from_cp1251(source);
    if (!path.empty() && os_is_regular_file(path.c_str())) return true;
    // A driver's path in a connection string (Driver=/usr/lib/...) makes it no file's name.
    if (is_odbc_connection_string(source)) return false;
    if (source.find('/') != std::string::npos) return true;
    return ends_with(source, ".db") || ends_with(source, ".sqlite") || ends_with(source, ".sqlite3");
}

ConnectionSettings parse_connection_string(const std::string& text) {
    ConnectionSettings settings;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t eq = text.find('=', i);
        size_t semi = text.find(';', i);
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            // A piece without '=' carries no setting; skip it.
            if (semi == std::string::npos) break;
            i = semi + 1;
            continue;
        }
        std::string key = lower_ascii(trim_blanks(text.substr(i, eq - i)));
        i = eq + 1;
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::string value;
        if (i < n && (text[i] == '"' || text[i] == '\'')) {
            // Quoted value: a doubled quote stands for one; the value ends at the single
            // closing quote, and everything up to the next ';' after it is ignored.
            char q = text[i++];
            while (i < n) {
                if (text[i] == q) {
                    if (i + 1 < n && text[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            size_t next = text.find(';', i);
            i = next == std::string::npos ? n : next + 1;
        } else {
            size_t next = text.find(';', i);
            size_t end = next == std::string::npos ? n : next;
            value = trim_blanks(text.substr(i, end - i));
            i = next == std::string::npos ? n : next + 1;
        }
        if (key == "provider") settings.provider = value;
        else if (key == "user id" || key == "uid" || key == "user") settings.user = value;
        else if (key == "password" || key == "pwd") settings.password = value;
        else if (key == "data source" || key == "dsn") settings.data_source = value;
    }
    return settings;
}

std::string quote_connection_value(const std::string& value) {
    bool plain = value.find_first_of(";\"'") == std::string::npos &&
                 trim_blanks(value) == value;
    if (plain) return value;
    // Prefer the quote the value does not hold, so that nothing needs doubling.
    char q = (value.find('"') != std::string::npos && value.find('\'') == std::string::npos) ? '\'' : '"';
    std::string out(1, q);
    for (char c : value) {
        out += c;
        if (c == q) out += q;
    }
    out += q;
    return out;
}

BackendKind backend_kind(const ConnectionSettings& settings) {
    if (settings.data_source.empty()) throw Error("no Data Source given");
    return names_sqlite_file(settings.data_source) ? BackendKind::sqlite : BackendKind::odbc;
}

std::unique_ptr<Backend> connect(const ConnectionSettings& settings) {
    // SQLite ignores the user name and password: a file has no logins.
    if (backend_kind(settings) == BackendKind::sqlite) return open_sqlite(settings.data_source);
    return open_odbc(settings.data_source, settings.user, settings.password);
}

void TADOConnection::Open() {
    // The old connection goes first, so that a failed Open leaves none behind rather than
    // one to a database the string no longer names.
    backend_.reset();
    backend_ = connect(parse_connection_string(ConnectionString));
}

std::string TStrings::Text() const {
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) text += ' ';
        text += lines_[i];
    }
    return text;
}

std::string_view Cursor::view(int i) {
    std::string& buffer = column_buffer(i);
    buffer = value(i);
    return buffer;
}

std::string_view Cursor::number_view(int i, bool* binary) {
    *binary = false;
    return view(i);
}

FieldText Cursor::cp866_field(int i, char* out, size_t room) {
    std::string_view text = view(i);
    return cp866_field_from_cp1251(text.data(), text.size(), out, room);
}

std::string& Cursor::column_buffer(int i) {
    // Made for every column at once: growing the list later would move the buffers that
    // the views of the row's other columns point into.
    if (buffers_.empty()) buffers_.resize(static_cast<size_t>(std::max(field_count(), i + 1)));
    return buffers_.at(static_cast<size_t>(i));
}

Cursor& TField::cursor() const {
    Cursor& row = query_.Row();
    if (index_ < 0 || index_ >= row.field_count())
        throw Error("no field number " + std::to_string(index_) + " in the result");
    return row;
}

std::string TField::AsString() const { return cursor().value(index_); }

std::string_view TField::AsView() const { return cursor().view(index_); }

int TFields::Count() const {
    if (!query_.cursor_) throw Error("fields counted on a closed query");
    return query_.cursor_->field_count();
}

Backend& TADOQuery::connected() const {
    if (!connection_.Connected()) throw Error("query opened without a connection");
    return *connection_.backend();
}

void TADOQuery::Open() {
    cursor_.reset();
    cursor_ = connected().execute(SQL.Text());
}

void TADOQuery::OpenTables() {
    cursor_.reset();
    cursor_ = connected().list_tables();
}

void TADOQuery::OpenColumns(const std::string& table) {
    cursor_.reset();
    cursor_ = connected().list_columns(table);
}

std::string TADOQuery::QuoteIdentifier(const std::string& name) const { return connected().quote_identifier(name); }

bool TADOQuery::MayGarbleName(const std::string& name) const {
    Backend* backend = connection_.backend();
    return backend && backend->may_garble_name(name);
}

std::string ListCursor::value(int i) const {
    if (at_ >= rows_.size() || i < 0 || static_cast<size_t>(i) >= rows_[at_].size()) return std::string();
    return rows_[at_][static_cast<size_t>(i)];
}

std::unique_ptr<Cursor> Backend::list_tables() { throw Error("this database has no catalogue of its own"); }

bool Backend::may_garble_name(const std::string&) const { return false; }

std::unique_ptr<Cursor> Backend::list_columns(const std::string&) {
    throw Error("this database has no catalogue of its own");
}

std::string Backend::quote_identifier(const std::string& name) const {
    std::string out(1, '"');
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + '"';
}

bool TADOQuery::Eof() const { return !cursor_ || cursor_->eof(); }

Cursor& TADOQuery::Row() const {
    if (!cursor_) throw Error("field read from a closed query");
    if (cursor_->eof()) throw Error("field read with no current row");
    return *cursor_;
}

void TADOQuery::Next() {
    if (!cursor_) throw Error("Next on a closed query");
    cursor_->next();
}

}  // namespace db
