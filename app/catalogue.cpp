// The column catalogue and the field description (see catalogue.h).
//
// The description follows the catalogue column by column. Where the catalogue's texts
// would give an unsound field, the field is made sound instead:
//   - only types beginning with NUMBER are numeric (NCHAR, NVARCHAR2 and NCLOB are text);
//   - a number with a scale but no precision gets the engine's default length, and a
//     negative scale gives no decimals;
//   - dates and timestamps are as wide as the text the database layer delivers for them;
//   - a field name is in CP866, like every text in the file (WINTODOS, stand-ins included);
//   - ',' and ';' in a column name, which would end the entry early, become '_';
//   - a name that repeats an earlier field's name once cut to the 10 characters a field
//     name holds is made unique by a number at its end (ADDRESS_LI, ADDRESS_L2), so that
//     readers keying records by field name lose no column.

#include "app/catalogue.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "app/owners.h"
#include "toolkit/codepage.h"
#include "toolkit/toolkit.h"

namespace {

// Dbf_creat's length for a numeric field whose length element is absent.
constexpr int kDefaultNumericLength = 10;
constexpr size_t kFieldNameLength = 10;

// Element i of a catalogue list; a list an allocation failure left short gives the empty text.
const char* element(char** list, int i) { return M_COUNT(list) >= i && list[i] ? list[i] : ""; }

bool starts_with(const char* text, const char* head) { return std::strncmp(text, head, std::strlen(head)) == 0; }

std::string field_name(const char* column, const std::vector<std::string>& earlier) {
    std::string name(column);
    cp866_from_cp1251_in_place(name.data());
    for (char& c : name)
        if (c == ',' || c == ';') c = '_';
    if (name.size() > kFieldNameLength) name.resize(kFieldNameLength);
    auto taken = [&](const std::string& candidate) {
        for (const std::string& e : earlier)
            if (STRCOMP(e.c_str(), candidate.c_str()) == 0) return true;
        return false;
    };
    if (!taken(name)) return name;
    for (int n = 2;; ++n) {
        std::string number = std::to_string(n);
        std::string candidate = name.substr(0, std::min(name.size(), kFieldNameLength - number.size())) + number;
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace

char* normalised_table_name(const char* table) {
    char* name = nullptr;
    STRCPY(&name, table);
    if (name) cp1251_upper(RTRIM(name));
    return name;
}

// SQL's one quoting rule for literals and identifiers alike: the text between two quote
// characters, each quote character inside it doubled.
static std::string quoted(const char* text, char quote) {
    std::string out(1, quote);
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == quote) out += quote;
    }
    return out + quote;
}

std::string sql_string_literal(const char* text) { return quoted(text, '\''); }

std::string sql_identifier(const char* name) { return quoted(name, '"'); }

std::string sql_identifier(const char* name, const db::TADOQuery& query) { return query.QuoteIdentifier(name); }

int TableExists(const char* table, db::TADOQuery& query) { return TableExists(table, query, nullptr); }

// The Part's two views are asked first; a database that lacks them (the query fails) is
// asked through its own catalogue, when the backend has one, and else the views' failure
// stands.
namespace {

// Runs the query text on query; false when the database refused it and the backend has a
// catalogue of its own to ask instead.
bool opened_view_query(db::TADOQuery& query, const std::string& text) {
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(text);
    try {
        query.Open();
        return true;
    } catch (const db::Error& refused) {
        try {
            query.OpenTables();
        } catch (const db::Error&) {
            throw refused;  // no catalogue of its own: the views' failure is the answer
        }
        query.Close();
        return false;
    }
}

}  // namespace

int TableExists(const char* table, db::TADOQuery& query, std::string* catalogue_name) {
    OwnedText name;
    name.s = normalised_table_name(table);
    std::string wanted = name.s ? name.s : "";
    bool found = false;
    if (opened_view_query(query, "SELECT TNAME FROM TAB WHERE TNAME = " + sql_string_literal(wanted.c_str()))) {
        found = !query.Eof();
        if (found && catalogue_name) *catalogue_name = query.Fields[0].AsString();
    } else {
        // The views' rule on the driver's list: the name compared in upper case.
        query.OpenTables();
        for (; !query.Eof() && !found; query.Next()) {
            std::string listed = query.Fields[0].AsString();
            std::string upper = listed;
            cp1251_upper(upper.data());
            if (upper != wanted) continue;
            found = true;
            if (catalogue_name) *catalogue_name = listed;
        }
    }
    query.Close();
    return found ? 1 : 0;
}

int ReadColumns(const char* table, ColumnCatalog** catalog, db::TADOQuery& query) {
    OwnedText name;
    name.s = normalised_table_name(table);
    std::string text = "SELECT COLNO, CNAME, COLTYPE, WIDTH, SCALE, PRECISION FROM COL WHERE TNAME = " +
                       sql_string_literal(name.s ? name.s : "") + " ORDER BY COLNO";
    if (!opened_view_query(query, text)) {
        // The driver's columns of the table TableExists found under this name.
        std::string found;
        if (TableExists(table, query, &found)) query.OpenColumns(found);
        else query.OpenColumns(name.s ? name.s : "");
    }

    ColumnCatalog* c = static_cast<ColumnCatalog*>(mem_calloc(sizeof(ColumnCatalog)));
    if (!c) {
        SysError("ReadColumns-ColumnCatalog:", 8);
        query.Close();
        *catalog = nullptr;
        return 0;
    }
    *catalog = c;
    int count = 0;
    while (!query.Eof()) {
        ++count;
        M_ADD(&c->names, query.Fields[1].AsString().c_str());
        M_ADD(&c->types, query.Fields[2].AsString().c_str());
        M_ADD(&c->widths, query.Fields[3].AsString().c_str());
        M_ADD(&c->scales, query.Fields[4].AsString().c_str());
        M_ADD(&c->precisions, query.Fields[5].AsString().c_str());
        query.Next();
    }
    query.Close();
    return count;
}

void FreeColumns(ColumnCatalog** catalog) {
    if (!*catalog) return;
    M_FREE(&(*catalog)->names);
    M_FREE(&(*catalog)->types);
    M_FREE(&(*catalog)->widths);
    M_FREE(&(*catalog)->scales);
    M_FREE(&(*catalog)->precisions);
    mem_free(*catalog);
    *catalog = nullptr;
}

bool is_numeric_type(const char* type) { return starts_with(type, "NUMBER"); }

int date_text_width(const char* type) {
    if (starts_with(type, "DATE")) return 19;  // YYYY-MM-DD HH:MM:SS
    if (starts_with(type, "TIMESTAMP")) {
        // YYYY-MM-DD HH:MM:SS.fffffffff, and " +HH:MM" when the zone is part of the value.
        bool zoned = std::strstr(type, "TIME ZONE") && !std::strstr(type, "LOCAL TIME ZONE");
        return 29 + (zoned ? 7 : 0);
    }
    return 0;
}

void FieldDescription(char** work, const ColumnCatalog* catalog, int count, std::vector<ColumnPlan>* plan) {
    STRSIM(work, 32, '\0');
    plan->clear();
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        const char* type = element(catalog->types, i);
        const char* scale = element(catalog->scales, i);
        const char* precision = element(catalog->precisions, i);
        names.push_back(field_name(element(catalog->names, i), names));
        STRADD(work, names.back().c_str(), ",", ",", nullptr);
        ColumnPlan p{false, 0, 0, {}, false};
        if (is_numeric_type(type)) {
            long places = std::atol(precision);
            long decimals = EMPTY(scale) ? 0 : std::atol(scale);
            if (decimals < 0) decimals = 0;
            std::string length;
            if (places > 0) length = precision;
            else if (decimals > 0) length = std::to_string(kDefaultNumericLength);
            STRADD(work, "N", ",", length.c_str(), nullptr);
            if (decimals > 0) STRADD(work, ",", std::to_string(decimals).c_str(), nullptr);
            p = {true, places > 0 ? static_cast<int>(places) : 0, static_cast<int>(decimals), {}, false};
        } else if (int date_width = date_text_width(type)) {
            long width = std::max(std::atol(element(catalog->widths, i)), static_cast<long>(date_width));
            STRADD(work, "C", ",", std::to_string(width).c_str(), nullptr);
        } else {
            STRADD(work, "C", ",", element(catalog->widths, i), nullptr);
        }
        STRADD(work, ";", nullptr);
        p.field = names.back();
        p.name_cut = std::strlen(element(catalog->names, i)) > kFieldNameLength;
        plan->push_back(p);
    }
}
