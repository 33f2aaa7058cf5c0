// The built-in database backend: an SQLite database file, opened read-only.
//
// What it keeps true:
//   (1) The source is never written: the file is opened read-only, and once the catalogue
//       views exist the connection is switched to query-only, so not even temporary objects
//       can be made by a query.
//   (2) A query text is exactly one statement; a second one is refused, not run.
//   (3) Text crosses in Windows-1251: query texts are converted to UTF-8 on the way in,
//       values to Windows-1251 on the way out (a character that page lacks becomes '?').
//       A null reads as the empty text, a number as SQLite's own text of it ('.' as the
//       decimal point), a blob as upper-case hexadecimal digits.
//   (4) The catalogue views TAB and COL exist on every connection and describe the tables
//       of the database the way the Oracle user catalogue does (upper-case names; declared
//       Oracle types reported as Oracle reports them). SQLite's own types are mapped so that
//       every value this backend delivers fits the field the export makes for it; that needs
//       the longest value of such columns, measured by one scan of the table when COL is
//       asked about it (column_catalog below). README documents the mapping.

#include <sqlite3.h>

#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "db/database.h"
#include "toolkit/codepage.h"

namespace db {

namespace {

// ---- Text conversion -------------------------------------------------------------------

// UTF-8 to Windows-1251 runs once for every value of every row, so it goes through a table
// indexed by code point, built once from the toolkit's own Windows-1251 table.
struct Cp1251Encoder {
    unsigned char byte_of[0x2200] = {};  // 0: no Windows-1251 form
    Cp1251Encoder() {
        for (int b = 0x80; b <= 0xFF; ++b) {
            std::string u = utf8_from_cp1251(std::string(1, static_cast<char>(b)));
            uint32_t cp = 0;
            const unsigned char* p = reinterpret_cast<const unsigned char*>(u.data());
            if (u.size() == 2) cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            else if (u.size() == 3) cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (cp >= 0x80 && cp < sizeof byte_of && cp != 0xFFFD) byte_of[cp] = static_cast<unsigned char>(b);
        }
    }
};

const Cp1251Encoder& encoder() {
    static const Cp1251Encoder e;
    return e;
}

void append_cp1251(std::string& out, const unsigned char* s, size_t n) {
    const Cp1251Encoder& e = encoder();
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            // ASCII runs are copied whole.
            size_t j = i + 1;
            while (j < n && s[j] < 0x80) ++j;
            out.append(reinterpret_cast<const char*>(s + i), j - i);
            i = j;
            continue;
        }
        if ((b == 0xD0 || b == 0xD1) && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            // The Cyrillic letters, which most text of this system is, in two bytes.
            uint32_t letter = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            unsigned char mapped = e.byte_of[letter];
            out += mapped ? static_cast<char>(mapped) : '?';
            i += 2;
            continue;
        }
        int extra = (b >= 0xF0 && b < 0xF8) ? 3 : (b >= 0xE0) ? 2 : (b >= 0xC0) ? 1 : -1;
        uint32_t cp = 0xFFFD;
        ++i;
        if (extra > 0) {
            cp = b & (0x3Fu >> extra);
            for (int k = 0; k < extra; ++k) {
                if (i >= n || (s[i] & 0xC0) != 0x80) {
                    cp = 0xFFFD;
                    break;
                }
                cp = (cp << 6) | (s[i++] & 0x3Fu);
            }
        }
        unsigned char mapped = cp < sizeof e.byte_of ? e.byte_of[cp] : 0;
        out += mapped ? static_cast<char>(mapped) : '?';
    }
}

std::string to_cp1251(const char* utf8) {
    std::string out;
    if (utf8) append_cp1251(out, reinterpret_cast<const unsigned char*>(utf8), std::strlen(utf8));
    return out;
}

std::string message_of(sqlite3* db) { return to_cp1251(sqlite3_errmsg(db)); }

// A statement finalized however the block is left.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

std::string quote_identifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + '"';
}

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// ---- The catalogue ------------------------------------------------------------------------

// One column as COL reports it; a null member is reported as a database null.
struct ColumnInfo {
    std::string type;
    std::string width;
    std::string scale;      // empty with has_scale false: null
    std::string precision;  // empty with has_precision false: null
    bool has_scale = false;
    bool has_precision = false;
};

// What a declared type says before the values are looked at.
struct DeclaredType {
    enum Kind { oracle_number, oracle_text, oracle_date, own } kind = own;
    std::string type;        // the type name COL reports
    long length = 0;         // declared length of a text type, Oracle's width of a date type
    std::string precision;   // oracle_number: "" when none
    std::string scale;       // oracle_number: "" when none
    char affinity = 'B';     // own: 'I'nteger, 'R'eal, 'N'umeric, 'T'ext, 'B'lob
};

// Reads "NAME", "NAME(a)" or "NAME(a,b)" with anything after the parenthesis as suffix.
bool split_type(const std::string& decl, std::string& name, std::vector<std::string>& args,
                std::string& suffix) {
    size_t open = decl.find('(');
    if (open == std::string::npos) {
        size_t sp = decl.find(' ');
        name = trim(decl.substr(0, sp));
        suffix = sp == std::string::npos ? "" : trim(decl.substr(sp));
        return true;
    }
    size_t close = decl.find(')', open);
    if (close == std::string::npos) return false;
    name = trim(decl.substr(0, open));
    std::string inner = decl.substr(open + 1, close - open - 1);
    size_t start = 0;
    for (;;) {
        size_t comma = inner.find(',', start);
        args.push_back(trim(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    suffix = trim(decl.substr(close + 1));
    return true;
}

bool is_integer_text(const std::string& s) {
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

DeclaredType classify(const std::string& declared) {
    DeclaredType t;
    std::string decl = upper_ascii(trim(declared));
    std::string name, suffix;
    std::vector<std::string> args;
    bool parsed = split_type(decl, name, args, suffix);

    if (parsed && name == "NUMBER" && suffix.empty() && args.size() <= 2) {
        bool ok = true;
        std::string p = args.size() >= 1 ? args[0] : "";
        std::string s = args.size() == 2 ? args[1] : "";
        if (p == "*") p = "";
        else if (!p.empty() && !is_integer_text(p)) ok = false;
        if (!s.empty() && !is_integer_text(s)) ok = false;
        if (args.size() == 1 && args[0].empty()) ok = false;
        if (ok) {
            t.kind = DeclaredType::oracle_number;
            t.type = "NUMBER";
            t.precision = p;
            // NUMBER(p) has scale 0; NUMBER and NUMBER(*) have neither.
            t.scale = !s.empty() ? s : (!p.empty() ? "0" : "");
            if (!s.empty() && s[0] == '+') t.scale = s.substr(1);
            return t;
        }
    }
    if (parsed && (name == "VARCHAR2" || name == "NVARCHAR2" || name == "VARCHAR" ||
                   name == "CHAR" || name == "NCHAR") &&
        args.size() <= 1 && (suffix.empty() || suffix == "BYTE" || suffix == "CHAR" ||
                             (args.size() == 1 && args[0].find(' ') != std::string::npos))) {
        std::string n = args.empty() ? "1" : args[0];
        size_t sp = n.find(' ');  // VARCHAR2(10 CHAR)
        if (sp != std::string::npos) n = n.substr(0, sp);
        if (is_integer_text(n) && n[0] != '-') {
            if (args.empty() && (name == "VARCHAR2" || name == "NVARCHAR2" || name == "VARCHAR")) {
                // A variable-length type without a length is SQLite's, not Oracle's.
            } else {
                t.kind = DeclaredType::oracle_text;
                t.type = name == "VARCHAR" ? "VARCHAR2" : name;
                t.length = std::atol(n.c_str());
                return t;
            }
        }
    }
    if (parsed && name == "DATE" && args.empty() && suffix.empty()) {
        t.kind = DeclaredType::oracle_date;
        t.type = "DATE";
        t.length = 7;
        return t;
    }
    if (parsed && name == "TIMESTAMP" && args.size() <= 1 &&
        (suffix.empty() || suffix == "WITH TIME ZONE" || suffix == "WITH LOCAL TIME ZONE")) {
        std::string f = args.empty() ? "6" : args[0];
        if (is_integer_text(f)) {
            t.kind = DeclaredType::oracle_date;
            t.type = "TIMESTAMP(" + f + ")" + (suffix.empty() ? "" : " " + suffix);
            t.length = suffix == "WITH TIME ZONE" ? 13 : 11;
            return t;
        }
    }

    // SQLite's own rules for a column's affinity, in SQLite's order.
    t.kind = DeclaredType::own;
    if (decl.find("INT") != std::string::npos) t.affinity = 'I';
    else if (decl.find("CHAR") != std::string::npos || decl.find("CLOB") != std::string::npos ||
             decl.find("TEXT") != std::string::npos) t.affinity = 'T';
    else if (decl.empty() || decl.find("BLOB") != std::string::npos) t.affinity = 'B';
    else if (decl.find("REAL") != std::string::npos || decl.find("FLOA") != std::string::npos ||
             decl.find("DOUB") != std::string::npos) t.affinity = 'R';
    else t.affinity = 'N';
    return t;
}

// Figures of one column's values, from one scan of the table.
struct ValueStats {
    long longest = 0;        // longest delivered text
    long non_numbers = 0;    // texts and blobs
    long reals = 0;
    long unplain = 0;        // reals whose text is not plain decimal (exponent, Inf)
    long int_digits = 0;     // longest text before the point of a number, sign included
    long fraction = 0;       // longest fraction of a real
};

std::string long_text(long v) { return std::to_string(v); }

ColumnInfo describe(const DeclaredType& t, const ValueStats& v) {
    ColumnInfo c;
    switch (t.kind) {
    case DeclaredType::oracle_number:
        c.type = "NUMBER";
        c.width = "22";
        c.precision = t.precision;
        c.has_precision = !t.precision.empty();
        c.scale = t.scale;
        c.has_scale = !t.scale.empty();
        return c;
    case DeclaredType::oracle_text:
    case DeclaredType::oracle_date:
        c.type = t.type;
        c.width = long_text(t.length);
        return c;
    case DeclaredType::own:
        break;
    }
    bool numeric_affinity = t.affinity == 'I' || t.affinity == 'R' || t.affinity == 'N';
    if (numeric_affinity && v.non_numbers == 0 && v.unplain == 0) {
        c.type = "NUMBER";
        c.width = "22";
        c.has_scale = c.has_precision = true;
        if (v.reals == 0 && (t.affinity == 'I' || v.int_digits == 0)) {
            // Every 64-bit integer, sign included, fits 20 places.
            c.precision = "20";
            c.scale = "0";
        } else {
            long scale = v.fraction;
            long places = std::max(v.int_digits, 1L) + (scale ? scale + 1 : 0);
            c.precision = long_text(places);
            c.scale = long_text(scale);
        }
        return c;
    }
    c.type = "VARCHAR2";
    c.width = long_text(std::max(v.longest, 1L));
    return c;
}

// ---- The backend --------------------------------------------------------------------------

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
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER: {
            // The same digits SQLite's own text of an integer has, without its conversion.
            char digits[24];
            auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(stmt_, i)).ptr;
            out.assign(digits, end);
            break;
        }
        case SQLITE_BLOB: {
            const unsigned char* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, i));
            int n = sqlite3_column_bytes(stmt_, i);
            static const char digits[] = "0123456789ABCDEF";
            out.reserve(2 * static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                out += digits[p[k] >> 4];
                out += digits[p[k] & 15];
            }
            break;
        }
        default: {
            const unsigned char* p = sqlite3_column_text(stmt_, i);
            int n = sqlite3_column_bytes(stmt_, i);
            out.reserve(static_cast<size_t>(n));  // never more bytes than the UTF-8 text
            if (p) append_cp1251(out, p, static_cast<size_t>(n));
            break;
        }
        }
        return out;
    }
    void next() override {
        if (!eof_) step();
    }

private:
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

    // The answer of COL for one column of one table; the table's columns are worked out on
    // the first question of a query and kept until the next query starts.
    const ColumnInfo* column(const std::string& table, int cid);

private:
    void run(const char* sql);
    std::vector<ColumnInfo> column_catalog(const std::string& table);

    sqlite3* db_ = nullptr;
    std::map<std::string, std::vector<ColumnInfo>> catalogue_cache_;
};

void column_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* backend = static_cast<SqliteBackend*>(sqlite3_user_data(ctx));
    const unsigned char* table = sqlite3_value_text(argv[0]);
    if (!table) return;
    int cid = sqlite3_value_int(argv[1]);
    int what = sqlite3_value_int(argv[2]);
    const ColumnInfo* c = nullptr;
    try {
        c = backend->column(reinterpret_cast<const char*>(table), cid);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, utf8_from_cp1251(e.what()).c_str(), -1);
        return;
    }
    if (!c) return;
    const std::string* text = nullptr;
    switch (what) {
    case 1: text = &c->type; break;
    case 2: text = &c->width; break;
    case 3: text = c->has_scale ? &c->scale : nullptr; break;
    case 4: text = c->has_precision ? &c->precision : nullptr; break;
    }
    if (!text) return;  // null
    // WIDTH, SCALE and PRECISION are numbers in the catalogue.
    if (what >= 2 && is_integer_text(*text)) sqlite3_result_int64(ctx, std::stoll(*text));
    else sqlite3_result_text(ctx, text->c_str(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
}

const char* const kCatalogueViews =
    "CREATE TEMP VIEW TAB (TNAME, TABTYPE, CLUSTERID) AS"
    " SELECT upper(name), CASE type WHEN 'view' THEN 'VIEW' ELSE 'TABLE' END, NULL"
    " FROM main.sqlite_master"
    " WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\';"
    "CREATE TEMP VIEW COL (TNAME, COLNO, CNAME, COLTYPE, WIDTH, SCALE, PRECISION, NULLS) AS"
    " SELECT upper(m.name), p.cid + 1, upper(p.name),"
    "  trevik_column(m.name, p.cid, 1), trevik_column(m.name, p.cid, 2),"
    "  trevik_column(m.name, p.cid, 3), trevik_column(m.name, p.cid, 4),"
    "  CASE p.\"notnull\" WHEN 0 THEN 'NULL' ELSE 'NOT NULL' END"
    " FROM main.sqlite_master AS m JOIN pragma_table_info(m.name) AS p"
    " WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\';";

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
        if (sqlite3_create_function(db_, "trevik_column", 3, SQLITE_UTF8, this, column_function,
                                    nullptr, nullptr) != SQLITE_OK)
            throw Error(message_of(db_));
        run(kCatalogueViews);
        run("PRAGMA query_only = 1");
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

void SqliteBackend::run(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? to_cp1251(err) : message_of(db_);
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
    catalogue_cache_.clear();
    std::string text = utf8_from_cp1251(sql);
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

const ColumnInfo* SqliteBackend::column(const std::string& table, int cid) {
    auto it = catalogue_cache_.find(table);
    if (it == catalogue_cache_.end()) it = catalogue_cache_.emplace(table, column_catalog(table)).first;
    if (cid < 0 || static_cast<size_t>(cid) >= it->second.size()) return nullptr;
    return &it->second[static_cast<size_t>(cid)];
}

std::vector<ColumnInfo> SqliteBackend::column_catalog(const std::string& table) {
    std::vector<DeclaredType> types;
    std::vector<std::string> names;
    {
        Statement info;
        if (sqlite3_prepare_v2(db_, "SELECT name, type FROM pragma_table_info(?1)", -1, &info.stmt, nullptr) != SQLITE_OK)
            throw Error(message_of(db_));
        sqlite3_bind_text(info.stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(info.stmt)) == SQLITE_ROW) {
            const unsigned char* n = sqlite3_column_text(info.stmt, 0);
            const unsigned char* t = sqlite3_column_text(info.stmt, 1);
            names.emplace_back(n ? reinterpret_cast<const char*>(n) : "");
            types.push_back(classify(t ? reinterpret_cast<const char*>(t) : ""));
        }
        if (rc != SQLITE_DONE) throw Error(message_of(db_));
    }

    // One scan measures every column of SQLite's own types, whose description depends on
    // its values. Declared Oracle types need none: like Oracle, the catalogue takes the
    // declaration for the truth (a scan would read the whole table once more before the
    // export reads it).
    std::vector<ValueStats> stats(types.size());
    std::string select;
    std::vector<size_t> scanned;
    std::vector<bool> full_stats;  // numbers of SQLite's own types need more than the longest text
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i].kind != DeclaredType::own) continue;
        std::string c = quote_identifier(names[i]);
        if (!select.empty()) select += ", ";
        // length() of a number is the length of its text; of a blob, its bytes.
        select += "max(CASE typeof(" + c + ") WHEN 'blob' THEN 2 * length(" + c + ") ELSE length(" + c + ") END)";
        bool numeric_affinity = types[i].affinity == 'I' || types[i].affinity == 'R' || types[i].affinity == 'N';
        if (numeric_affinity) {
            std::string t = "CAST(" + c + " AS TEXT)";
            std::string num = "typeof(" + c + ") IN ('integer', 'real')";
            select += ", total(typeof(" + c + ") IN ('text', 'blob')), ";
            select += "total(typeof(" + c + ") = 'real'), ";
            select += "total(typeof(" + c + ") = 'real' AND " + t + " GLOB '*[^0-9.-]*'), ";
            select += "max(CASE WHEN " + num + " THEN CASE WHEN instr(" + t + ", '.') > 0 THEN instr(" + t +
                      ", '.') - 1 ELSE length(" + t + ") END END), ";
            select += "max(CASE WHEN typeof(" + c + ") = 'real' AND instr(" + t + ", '.') > 0 THEN length(" + t +
                      ") - instr(" + t + ", '.') END)";
        }
        scanned.push_back(i);
        full_stats.push_back(numeric_affinity);
    }
    if (!scanned.empty()) {
        Statement scan;
        std::string sql = "SELECT " + select + " FROM main." + quote_identifier(table);
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &scan.stmt, nullptr) != SQLITE_OK)
            throw Error(message_of(db_));
        int rc = sqlite3_step(scan.stmt);
        if (rc != SQLITE_ROW) throw Error(message_of(db_));
        int at = 0;
        for (size_t k = 0; k < scanned.size(); ++k) {
            ValueStats& v = stats[scanned[k]];
            v.longest = static_cast<long>(sqlite3_column_int64(scan.stmt, at++));
            if (!full_stats[k]) continue;
            v.non_numbers = static_cast<long>(sqlite3_column_int64(scan.stmt, at++));
            v.reals = static_cast<long>(sqlite3_column_int64(scan.stmt, at++));
            v.unplain = static_cast<long>(sqlite3_column_int64(scan.stmt, at++));
            v.int_digits = static_cast<long>(sqlite3_column_int64(scan.stmt, at++));
            v.fraction = static_cast<long>(sqlite3_column_int64(scan.stmt, at++));
        }
    }

    std::vector<ColumnInfo> out;
    out.reserve(types.size());
    for (size_t i = 0; i < types.size(); ++i) out.push_back(describe(types[i], stats[i]));
    return out;
}

}  // namespace

std::unique_ptr<Backend> open_sqlite(const std::string& path) { return std::make_unique<SqliteBackend>(path); }

}  // namespace db
