// The catalogue views of an SQLite connection (see sqlite_catalogue.h).

#include "db/sqlite_catalogue.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "app/database.h"
#include "db/decimal_text.h"
#include "db/sqlite_text.h"
#include "toolkit/codepage.h"

namespace db {

namespace {

// A statement finalized however the block is left.
struct Statement {
    // A prepare that fails leaves this null, and sqlite3_finalize accepts null, so an error thrown
    // right after the prepare needs no clean-up of its own.
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Makes a name fit to stand in SQL text whatever characters it holds: a quote inside is written
// twice, so a"b becomes "a""b". Both the measuring scans and the routed table names go through
// here.
std::string quote_identifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + '"';
}

// Changes ASCII letters alone, so the bytes of a multi-byte UTF-8 character pass unharmed. Table
// names, which need more than ASCII, use catalogue_upper instead.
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


// ---- Declared types ---------------------------------------------------------------------

// What a declared type says before the values are looked at.
struct DeclaredType {
    // The default, own, means that the declaration does not settle the type; describe then goes by
    // affinity and the measured values.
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
    // "NUMBER(10, 2)" gives the name NUMBER and the arguments "10" and "2"; "TIMESTAMP WITH TIME
    // ZONE" has no parenthesis, so it is cut at the first blank, into TIMESTAMP and the suffix
    // "WITH TIME ZONE".
    size_t open = decl.find('(');
    if (open == std::string::npos) {
        size_t sp = decl.find(' ');
        name = trim(decl.substr(0, sp));
        suffix = sp == std::string::npos ? "" : trim(decl.substr(sp));
        return true;
    }
    size_t close = decl.find(')', open);
    // An unclosed parenthesis matches none of the Oracle forms; classify then falls through to the
    // affinity rules.
    if (close == std::string::npos) return false;
    name = trim(decl.substr(0, open));
    std::string inner = decl.substr(open + 1, close - open - 1);
    size_t start = 0;
    for (;;) {
        size_t comma = inner.find(',', start);
        // Empty parentheses still give one argument, an empty one, so "NAME()" can be told from
        // "NAME", which gives none.
        args.push_back(trim(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    suffix = trim(decl.substr(close + 1));
    return true;
}

// One leading sign is allowed, but at least one digit must follow it: "-5" and "+5" pass, "", "-"
// and "5.0" do not.
bool is_integer_text(const std::string& s) {
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Tries the Oracle forms one after another and returns at the first full match. A declaration that
// resembles one but does not fit it, such as NUMBER(A), is not an error: it drops to the affinity
// rules at the end.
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
        // A star stands for no precision, so NUMBER(*,2) keeps scale 2 with an empty precision.
        if (p == "*") p = "";
        else if (!p.empty() && !is_integer_text(p)) ok = false;
        if (!s.empty() && !is_integer_text(s)) ok = false;
        // NUMBER() is not taken as plain NUMBER; it goes on to the affinity rules and ends as 'N'.
        if (args.size() == 1 && args[0].empty()) ok = false;
        if (ok) {
            t.kind = DeclaredType::oracle_number;
            t.type = "NUMBER";
            t.precision = p;
            // NUMBER(p) has scale 0; NUMBER and NUMBER(*) have neither.
            t.scale = !s.empty() ? s : (!p.empty() ? "0" : "");
            // The sign is dropped so that NUMBER(5,+2) reports the scale 2; a negative scale keeps
            // its minus.
            if (!s.empty() && s[0] == '+') t.scale = s.substr(1);
            return t;
        }
    }
    if (parsed && (name == "VARCHAR2" || name == "NVARCHAR2" || name == "VARCHAR" ||
                   name == "CHAR" || name == "NCHAR") &&
        args.size() <= 1 && (suffix.empty() || suffix == "BYTE" || suffix == "CHAR" ||
                             (args.size() == 1 && args[0].find(' ') != std::string::npos))) {
        // CHAR and NCHAR without a length are one character long. The variable-length types get
        // the same "1" here, merely to pass the number test; they are turned away a few lines
        // below.
        std::string n = args.empty() ? "1" : args[0];
        size_t sp = n.find(' ');  // VARCHAR2(10 CHAR)
        if (sp != std::string::npos) n = n.substr(0, sp);
        if (is_integer_text(n) && n[0] != '-') {
            // Leaving this branch empty lets the declaration reach the affinity rules: VARCHAR
            // without a length contains CHAR, becomes 'T', and has its width measured from the
            // values.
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
        // Six fractional digits are assumed when none are declared, so TIMESTAMP WITH TIME ZONE is
        // reported as TIMESTAMP(6) WITH TIME ZONE.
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
    // The order decides when a declaration matches several tests: FLOATING POINT contains INT as
    // well as FLOA and so becomes 'I'. Whatever matches nothing, DECIMAL(10,2) for one, becomes
    // 'N'.
    if (decl.find("INT") != std::string::npos) t.affinity = 'I';
    else if (decl.find("CHAR") != std::string::npos || decl.find("CLOB") != std::string::npos ||
             decl.find("TEXT") != std::string::npos) t.affinity = 'T';
    else if (decl.empty() || decl.find("BLOB") != std::string::npos) t.affinity = 'B';
    else if (decl.find("REAL") != std::string::npos || decl.find("FLOA") != std::string::npos ||
             decl.find("DOUB") != std::string::npos) t.affinity = 'R';
    else t.affinity = 'N';
    return t;
}

// ---- Measured values ----------------------------------------------------------------------

// The longest numeric field a table file holds.
constexpr long kLongestNumber = 255;

// Figures of one column's values, from one scan of the table (trevik_measure). A plain
// struct of counts: the aggregate keeps it in SQLite's zero-filled context and returns it
// as a blob.
struct ValueStats {
    long longest = 0;        // longest delivered text (up to a NUL, which ends a text)
    long non_numbers = 0;    // texts and blobs
    long reals = 0;
    long unplain = 0;        // reals with no plain decimal text (Inf)
    long int_digits = 0;     // longest text before the point of a number, sign included
    long fraction = 0;       // longest fraction of a real
};

// Digits, at most one point and a leading '-': a number in plain positional form.
bool plain_number(const std::string& s) {
    // Accepts "-12.50" and "7"; refuses "Inf", "1e5", a second point and a lone minus.
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    if (i >= s.size()) return false;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] == '.' && !point) point = true;
        else if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

// The step of trevik_measure(x): adds one value as the backend would deliver it.
void measure_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // SQLite allocates the struct, zeroed, at the first row and hands back the same block for
    // later rows of the same aggregate, so the counts add up without any set-up. Null means that
    // memory ran out.
    auto* v = static_cast<ValueStats*>(sqlite3_aggregate_context(ctx, sizeof(ValueStats)));
    if (!v) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    // Kept between calls so that its room is reused row after row; each branch that uses it
    // overwrites or clears it first.
    thread_local std::string text;
    sqlite3_value* x = argv[0];
    switch (sqlite3_value_type(x)) {
    // A null leaves all counts alone, so a column of nulls is described just like a column of an
    // empty table.
    case SQLITE_NULL:
        return;
    case SQLITE_INTEGER: {
        char digits[24];
        // to_chars returns the end of what it wrote, so the difference is the length with the
        // sign: -123 counts as 4.
        long n = static_cast<long>(std::to_chars(digits, digits + sizeof digits, sqlite3_value_int64(x)).ptr - digits);
        v->longest = std::max(v->longest, n);
        v->int_digits = std::max(v->int_digits, n);
        return;
    }
    case SQLITE_FLOAT: {
        const unsigned char* t = sqlite3_value_text(x);
        text.assign(t ? reinterpret_cast<const char*>(t) : "");
        make_plain_decimal(text);
        long n = static_cast<long>(text.size());
        v->longest = std::max(v->longest, n);
        // The length has already gone into longest, so if this value turns the column into text,
        // the width still has room for it.
        if (!plain_number(text)) {
            ++v->unplain;
            return;
        }
        ++v->reals;
        size_t point = text.find('.');
        // For -12.5 the point is at index 3, so int_digits becomes 3 (the minus counts) and the
        // fraction 5 - 3 - 1 = 1.
        v->int_digits = std::max(v->int_digits, static_cast<long>(point == std::string::npos ? text.size() : point));
        if (point != std::string::npos) v->fraction = std::max(v->fraction, n - static_cast<long>(point) - 1);
        return;
    }
    case SQLITE_BLOB:
        ++v->non_numbers;
        // A blob is delivered as two hexadecimal digits for each byte.
        v->longest = std::max(v->longest, 2L * sqlite3_value_bytes(x));
        return;
    default: {
        // A single text is enough to make describe report the whole column as VARCHAR2, even where
        // the column has numeric affinity.
        ++v->non_numbers;
        const unsigned char* t = sqlite3_value_text(x);
        size_t bytes = t ? strnlen(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_value_bytes(x))) : 0;
        text.clear();
        append_cp1251_from_utf8(text, t, bytes);
        // Measured after recoding, because the width counts Windows-1251 bytes: a Cyrillic letter
        // takes two bytes in UTF-8 but one here.
        v->longest = std::max(v->longest, static_cast<long>(text.size()));
        return;
    }
    }
}

void measure_final(sqlite3_context* ctx) {
    ValueStats empty;
    // With size 0 SQLite allocates nothing and gives null if no step ran, as for an empty table;
    // all-zero figures are returned then. SQLITE_TRANSIENT makes SQLite copy the bytes, which is
    // needed because empty dies with this call.
    auto* v = static_cast<ValueStats*>(sqlite3_aggregate_context(ctx, 0));
    sqlite3_result_blob(ctx, v ? v : &empty, sizeof(ValueStats), SQLITE_TRANSIENT);
}

std::string long_text(long v) { return std::to_string(v); }

// Turns a declaration and the measured figures into what COL shows. Oracle declarations are
// answered without a look at v, which holds zeros for them since they are not scanned. For the
// rest, a column is a NUMBER if its affinity is numeric and no text, blob or infinity was met;
// otherwise it is a VARCHAR2 as wide as its longest value.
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
        // An integer sets int_digits to at least 1, so with no reals a zero means that no number
        // was seen at all. Empty numeric columns thus get the general integer form, whatever their
        // affinity. An 'N' column holding just integers goes on to the measured form below.
        if (v.reals == 0 && (t.affinity == 'I' || v.int_digits == 0)) {
            // Every 64-bit integer, sign included, fits 20 places.
            c.type = "NUMBER";
            c.width = "22";
            c.has_scale = c.has_precision = true;
            c.precision = "20";
            c.scale = "0";
            return c;
        }
        long scale = v.fraction;
        // Places are character positions, with sign and point included: -12 before the point and a
        // fraction of 2 give 3 + 2 + 1 = 6 places and scale 2. Without a fraction no place is
        // added for the point.
        long places = std::max(v.int_digits, 1L) + (scale ? scale + 1 : 0);
        if (places <= kLongestNumber) {
            c.type = "NUMBER";
            c.width = "22";
            c.has_scale = c.has_precision = true;
            c.precision = long_text(places);
            c.scale = long_text(scale);
            return c;
        }
        // Numbers too long for any numeric field are kept whole as text.
    }
    c.type = "VARCHAR2";
    // At least 1, so a column with nothing but nulls or empty texts does not get the width 0.
    c.width = long_text(std::max(v.longest, 1L));
    return c;
}

// ---- The views ----------------------------------------------------------------------------

void upper_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const unsigned char* name = sqlite3_value_text(argv[0]);
    if (!name) return;  // null
    std::string upper = catalogue_upper(reinterpret_cast<const char*>(name));
    sqlite3_result_text(ctx, upper.c_str(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
}

// TEMP views live in the connection's own temporary schema, so they can be made although the
// database file is open read-only. Names are shown in upper case, but trevik_column is given
// m.name as stored, since the table is looked up and scanned under that name. The escaped
// underscore makes the filter skip names starting with "sqlite_" and keep one like "sqliteX".
const char* const kCatalogueViews =
    "CREATE TEMP VIEW TAB (TNAME, TABTYPE, CLUSTERID) AS"
    " SELECT trevik_upper(name), CASE type WHEN 'view' THEN 'VIEW' ELSE 'TABLE' END, NULL"
    " FROM main.sqlite_master"
    " WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\';"
    // hidden: 0 an ordinary column, 1 one SELECT * leaves out, 2 and 3 generated ones.
    "CREATE TEMP VIEW COL (TNAME, COLNO, CNAME, COLTYPE, WIDTH, SCALE, PRECISION, NULLS) AS"
    " SELECT trevik_upper(m.name), p.cid + 1, trevik_upper(p.name),"
    "  trevik_column(m.name, p.cid, 1), trevik_column(m.name, p.cid, 2),"
    "  trevik_column(m.name, p.cid, 3), trevik_column(m.name, p.cid, 4),"
    "  CASE p.\"notnull\" WHEN 0 THEN 'NULL' ELSE 'NOT NULL' END"
    " FROM main.sqlite_master AS m JOIN pragma_table_xinfo(m.name, 'main') AS p"
    " WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND p.hidden <> 1;";

void run(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before err is freed, and converted because SQLite reports in UTF-8
        // while Error texts are in Windows-1251.
        std::string msg = err ? cp1251_from_utf8(err) : message_of(db);
        sqlite3_free(err);
        throw Error(msg);
    }
}

// ---- Routing names ------------------------------------------------------------------------

bool word_byte(unsigned char c) {
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters; counting them as word bytes keeps
    // a Cyrillic name together as one token.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c >= 0x80;
}

bool is_keyword(const std::string& word, const char* keyword) { return upper_ascii(word) == keyword; }

// The end of the token that starts at sql[i] with the quote q (a doubled q stays inside).
size_t quoted_end(const std::string& sql, size_t i, char q) {
    // Returns the index just past the closing quote. In "a""b" the quote at index 2 is followed by
    // another, so both are skipped, and the one at index 5 closes the token: the result is 6.
    for (size_t k = i + 1; k < sql.size(); ++k) {
        if (sql[k] != q) continue;
        if (k + 1 < sql.size() && sql[k + 1] == q) {
            ++k;
            continue;
        }
        return k + 1;
    }
    // A quote that is never closed takes in the rest of the text, so the caller's loop still ends.
    return sql.size();
}

}  // namespace

// The case change works on Windows-1251 bytes, in place, hence the way there and back. TAB and COL
// show names made here and route_table_names compares names made here, so a name copied from the
// catalogue into a query finds its table; the two must keep using the same function.
std::string catalogue_upper(const std::string& utf8_name) {
    std::string name = cp1251_from_utf8(utf8_name);
    cp1251_upper(name.data());
    return utf8_from_cp1251(name);
}

SqliteCatalogue::SqliteCatalogue(sqlite3* db) : db_(db) {
    // Just trevik_upper is declared deterministic, as its result depends on its argument alone;
    // trevik_column's answer comes from the tables' contents.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function(db_, "trevik_upper", 1, flags, nullptr, upper_function, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db_, "trevik_column", 3, SQLITE_UTF8, this, column_function, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db_, "trevik_measure", 1, SQLITE_UTF8, nullptr, nullptr, measure_step, measure_final) != SQLITE_OK)
        throw Error(message_of(db_));
    run(db_, kCatalogueViews);
}

void SqliteCatalogue::column_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* catalogue = static_cast<SqliteCatalogue*>(sqlite3_user_data(ctx));
    const unsigned char* table = sqlite3_value_text(argv[0]);
    if (!table) return;
    int cid = sqlite3_value_int(argv[1]);
    int what = sqlite3_value_int(argv[2]);
    const ColumnInfo* c = nullptr;
    // The caller is SQLite's C code, which an exception must not unwind through. The Error is
    // therefore handed over as an SQL error, in the UTF-8 that SQLite expects, and fails the query
    // that reads COL.
    try {
        c = catalogue->column(reinterpret_cast<const char*>(table), cid);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, utf8_from_cp1251(e.what()).c_str(), -1);
        return;
    }
    if (!c) return;
    const std::string* text = nullptr;
    switch (what) {
    case 1: text = &c->type; break;
    case 2: text = &c->width; break;
    // A missing scale or precision leaves text null, and the function then returns without a
    // result, which SQLite reads as NULL.
    case 3: text = c->has_scale ? &c->scale : nullptr; break;
    case 4: text = c->has_precision ? &c->precision : nullptr; break;
    }
    if (!text) return;  // null
    // WIDTH, SCALE and PRECISION are numbers in the catalogue.
    if (what >= 2 && is_integer_text(*text)) sqlite3_result_int64(ctx, std::stoll(*text));
    else sqlite3_result_text(ctx, text->c_str(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
}

const ColumnInfo* SqliteCatalogue::column(const std::string& table, int cid) {
    auto it = tables_.find(table);
    // The first question about a table describes all its columns at once, so the four calls that
    // COL makes for each column share one measurement. If column_catalog throws, nothing has been
    // stored and the next call tries again. The pointer returned leads into tables_ and is good
    // while that entry stays.
    if (it == tables_.end()) it = tables_.emplace(table, column_catalog(table)).first;
    if (cid < 0 || static_cast<size_t>(cid) >= it->second.size()) return nullptr;
    return &it->second[static_cast<size_t>(cid)];
}

// Works in three passes: reads the declarations, measures the columns that need it, then describes
// each one. types, names, listed, stats and the result share one index, the column's cid, which is
// what column() looks up by.
std::vector<ColumnInfo> SqliteCatalogue::column_catalog(const std::string& table) {
    std::vector<DeclaredType> types;
    std::vector<std::string> names;
    std::vector<bool> listed;
    {
        Statement info;
        if (sqlite3_prepare_v2(db_, "SELECT name, type, hidden FROM pragma_table_xinfo(?1, 'main')", -1, &info.stmt, nullptr) != SQLITE_OK)
            throw Error(message_of(db_));
        sqlite3_bind_text(info.stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(info.stmt)) == SQLITE_ROW) {
            const unsigned char* n = sqlite3_column_text(info.stmt, 0);
            const unsigned char* t = sqlite3_column_text(info.stmt, 1);
            names.emplace_back(n ? reinterpret_cast<const char*>(n) : "");
            types.push_back(classify(t ? reinterpret_cast<const char*>(t) : ""));
            // A hidden column is marked rather than left out, because dropping it would shift the
            // cids of those after it.
            listed.push_back(sqlite3_column_int(info.stmt, 2) != 1);
        }
        // The loop also ends on an error, which has to be told from the normal end, or a partly
        // read table would pass as complete.
        if (rc != SQLITE_DONE) throw Error(message_of(db_));
    }

    // The columns of SQLite's own types are described by their values, measured by scans
    // of the table, each asking for as many columns as a result may hold (one for each
    // column measured). Declared Oracle types need none: like Oracle, the catalogue takes
    // the declaration for the truth (a scan would read the whole table once more before the
    // export reads it).
    std::vector<ValueStats> stats(types.size());
    // Holds indexes into types, since the measured columns need not be adjacent: result column k -
    // first of a scan belongs to column measured[k].
    std::vector<size_t> measured;
    for (size_t i = 0; i < types.size(); ++i)
        if (listed[i] && types[i].kind == DeclaredType::own) measured.push_back(i);
    // The -1 asks for the limit without changing it, and the floor of 1 makes sure that the loop
    // advances. With 2500 columns to measure and a limit of 2000, the scans cover 0 to 1999 and
    // 2000 to 2499.
    size_t per_scan = static_cast<size_t>(std::max(1, sqlite3_limit(db_, SQLITE_LIMIT_COLUMN, -1)));
    for (size_t first = 0; first < measured.size(); first += per_scan) {
        size_t last = std::min(measured.size(), first + per_scan);
        std::string sql = "SELECT ";
        for (size_t k = first; k < last; ++k)
            sql += (k > first ? ", trevik_measure(" : "trevik_measure(") + quote_identifier(names[measured[k]]) + ")";
        sql += " FROM main." + quote_identifier(table);
        Statement scan;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &scan.stmt, nullptr) != SQLITE_OK) throw Error(message_of(db_));
        // An aggregate query without GROUP BY gives one row even for an empty table, so anything
        // but a row is an error.
        if (sqlite3_step(scan.stmt) != SQLITE_ROW) throw Error(message_of(db_));
        for (size_t k = first; k < last; ++k) {
            const void* blob = sqlite3_column_blob(scan.stmt, static_cast<int>(k - first));
            // Copied out because the blob belongs to the statement and goes when scan is
            // finalized. On any other size the column keeps its zero figures.
            if (blob && sqlite3_column_bytes(scan.stmt, static_cast<int>(k - first)) == static_cast<int>(sizeof(ValueStats)))
                std::memcpy(&stats[measured[k]], blob, sizeof(ValueStats));
        }
    }

    std::vector<ColumnInfo> out;
    out.reserve(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        out.push_back(describe(types[i], stats[i]));
        out.back().listed = listed[i];
    }
    return out;
}

// Copies the query token by token and rewrites a quoted name directly after FROM or JOIN when it
// matches a table or view. With a table stored as Orders, FROM "ORDERS" becomes FROM
// main."Orders". This is needed because SQLite ignores case for ASCII letters alone, so an
// upper-cased Cyrillic name would not be found. The main. prefix also makes a quoted "TAB" reach a
// table of that name rather than the temporary view, which SQLite would look up first.
std::string SqliteCatalogue::route_table_names(const std::string& sql) const {
    // Without a double quote there is nothing to route, so the schema is not even read.
    if (sql.find('"') == std::string::npos) return sql;
    std::map<std::string, std::string> own_names;  // the catalogue's upper case: the table's own name
    {
        Statement list;
        if (sqlite3_prepare_v2(db_, "SELECT name FROM main.sqlite_master WHERE type IN ('table', 'view')", -1,
                               &list.stmt, nullptr) != SQLITE_OK)
            throw Error(message_of(db_));
        while (sqlite3_step(list.stmt) == SQLITE_ROW) {
            const unsigned char* n = sqlite3_column_text(list.stmt, 0);
            // If two names agree in upper case, emplace keeps the one listed first.
            if (n) own_names.emplace(catalogue_upper(reinterpret_cast<const char*>(n)), reinterpret_cast<const char*>(n));
        }
    }
    std::string out;
    out.reserve(sql.size() + 16);
    bool after_from = false;  // the last token was FROM or JOIN (blanks and comments aside)
    size_t i = 0;
    while (i < sql.size()) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        size_t end = i + 1;
        bool keeps_place = false;  // blanks and comments do not end "after FROM"
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            end = sql.find('\n', i);
            end = end == std::string::npos ? sql.size() : end;
            keeps_place = true;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            end = sql.find("*/", i + 2);
            end = end == std::string::npos ? sql.size() : end + 2;
            keeps_place = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            keeps_place = true;
        } else if (c == '\'' || c == '`') {
            // Taken as one token so that a FROM or a double quote inside a string literal is not
            // mistaken for part of the query.
            end = quoted_end(sql, i, static_cast<char>(c));
        } else if (c == '[') {
            end = sql.find(']', i);
            end = end == std::string::npos ? sql.size() : end + 1;
        } else if (c == '"') {
            end = quoted_end(sql, i, '"');
            size_t next = sql.find_first_not_of(" \t\r\n\f", end);
            // A quoted word followed by a point is a schema name and is copied as it stands. It
            // also ends the state after FROM, so the table name behind the point is left alone
            // too.
            bool schema = next != std::string::npos && sql[next] == '.';  // "schema"."table"
            if (after_from && !schema) {
                std::string name;
                // Undoes the quoting: the loop stops before the closing quote, and of a doubled
                // quote one is kept, so "a""b" is looked up as a"b.
                for (size_t k = i + 1; k + 1 < end; ++k) {
                    name += sql[k];
                    if (sql[k] == '"') ++k;
                }
                auto own = own_names.find(catalogue_upper(name));
                // An unknown name falls through to the plain copy below, leaving it to SQLite to
                // resolve, as with "TAB" when no table has that name.
                if (own != own_names.end()) {
                    out += "main." + quote_identifier(own->second);
                    after_from = false;
                    i = end;
                    continue;
                }
            }
        } else if (word_byte(c)) {
            while (end < sql.size() && word_byte(static_cast<unsigned char>(sql[end]))) ++end;
            std::string word = sql.substr(i, end - i);
            out += word;
            // Any other word clears the flag, so in FROM Orders "o" the quoted alias is not taken
            // for a table.
            after_from = is_keyword(word, "FROM") || is_keyword(word, "JOIN");
            i = end;
            continue;
        }
        // Copies every token that was not handled above, byte for byte; a character that starts no
        // longer token, such as a comma, is a token of one byte.
        out.append(sql, i, end - i);
        if (!keeps_place) after_from = false;
        i = end;
    }
    return out;
}

}  // namespace db
