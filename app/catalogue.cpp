// The column catalogue and the field description (see catalogue.h).
//
// The description follows the catalogue column by column. Where the catalogue's texts
// would give an unsound field, the field is made sound instead:
//   - only types beginning with NUMBER are numeric (NCHAR, NVARCHAR2 and NCLOB are text);
//   - a NUMBER(p,s) field is as wide as every value of its type needs (NumberWidths::type:
//     sign, integer digits, point and decimals), or p wide when asked (NumberWidths::precision);
//   - a number with a scale but no precision gets the engine's default length, and a
//     negative scale gives no decimals;
//   - no field is wider than a table file holds (kMostTextLength, kMostNumberLength): a
//     wider column's field is the widest, and the run cuts and counts its longer values;
//   - dates and timestamps are as wide as the text the database layer delivers for them;
//   - a field name is in CP866, like every text in the file (WINTODOS, stand-ins included);
//   - ',' and ';' in a column name, which would end the entry early, become '_';
//   - names that repeat one another once cut to the 10 characters a field name holds keep
//     their distinct ends (ADDRESS_LINE_2 and ADDRESS_LINE_1 as ADDRESS_L2 and ADDRESS_L1),
//     so that each field's name still says which column it holds and readers keying
//     records by field name lose no column.

#include "app/catalogue.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <optional>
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

// A column's name as a field name may hold it: in CP866, ',' and ';' as '_'.
std::string field_text(const char* column) {
    std::string name(column);
    cp866_from_cp1251_in_place(name.data());
    for (char& c : name)
        if (c == ',' || c == ';') c = '_';
    return name;
}

bool same_name(const std::string& a, const std::string& b) { return STRCOMP(a.c_str(), b.c_str()) == 0; }

bool among(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (same_name(n, name)) return true;
    return false;
}

// The first kFieldNameLength - k characters of a name, then its last k: for names that cut
// alike, the end is what tells them apart (ADDRESS_LINE_1 and ADDRESS_LINE_2 as ADDRESS_L1
// and ADDRESS_L2).
std::string with_end(const std::string& full, size_t k) {
    return full.substr(0, kFieldNameLength - k) + full.substr(full.size() - k);
}

// The field names of the columns, in order, each unique (ignoring case and trailing blanks).
// A name that fits is kept as it is. A longer one is cut to kFieldNameLength characters,
// and when that repeats another field's name, every column of the names that cut alike
// keeps the same number of its last characters instead, the fewest that make them all
// unique. Names that even so stay alike are numbered at the end (NAME, NAM2, NAM3).
std::vector<std::string> field_names(const std::vector<std::string>& full) {
    const size_t n = full.size();
    std::vector<std::string> names(n);
    std::vector<bool> named(n, false);
    std::vector<std::string> taken;
    auto give = [&](size_t i, std::string name) {
        names[i] = name;
        named[i] = true;
        taken.push_back(std::move(name));
    };
    auto numbered = [&](const std::string& name) {
        for (int number = 2;; ++number) {
            std::string digits = std::to_string(number);
            std::string candidate = name.substr(0, std::min(name.size(), kFieldNameLength - digits.size())) + digits;
            if (!among(taken, candidate)) return candidate;
        }
    };
    // Names that fit keep themselves.
    for (size_t i = 0; i < n; ++i)
        if (full[i].size() <= kFieldNameLength) give(i, among(taken, full[i]) ? numbered(full[i]) : full[i]);
    // Cut names that repeat no other keep their cut.
    auto cut = [&](size_t i) { return full[i].substr(0, kFieldNameLength); };
    for (size_t i = 0; i < n; ++i) {
        if (named[i]) continue;
        bool alone = !among(taken, cut(i));
        for (size_t j = 0; j < n && alone; ++j)
            if (j != i && full[j].size() > kFieldNameLength && same_name(cut(j), cut(i))) alone = false;
        if (alone) give(i, cut(i));
    }
    // The others, group by group of names that cut alike.
    for (size_t i = 0; i < n; ++i) {
        if (named[i]) continue;
        std::vector<size_t> group;
        for (size_t j = i; j < n; ++j)
            if (!named[j] && same_name(cut(j), cut(i))) group.push_back(j);
        bool done = false;
        for (size_t k = 1; k < kFieldNameLength && !done; ++k) {
            std::vector<std::string> tried;
            for (size_t j : group) {
                std::string candidate = with_end(full[j], k);
                if (among(taken, candidate) || among(tried, candidate)) break;
                tried.push_back(candidate);
            }
            if (tried.size() != group.size()) continue;
            for (size_t g = 0; g < group.size(); ++g) give(group[g], tried[g]);
            done = true;
        }
        for (size_t j : group)
            if (!named[j]) give(j, among(taken, cut(j)) ? numbered(cut(j)) : cut(j));
    }
    return names;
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
// catalogue of its own to ask instead, with query then open on what open_own (a call of
// query's own catalogue) gave: the probe for that catalogue is the lookup itself, so
// nothing is asked twice.
template <typename OpenOwn>
bool opened_view_query(db::TADOQuery& query, const std::string& text, OpenOwn open_own) {
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(text);
    try {
        query.Open();
        return true;
    } catch (const db::Error& refused) {
        try {
            open_own();
        } catch (const db::Error&) {
            throw refused;  // no catalogue of its own: the views' failure is the answer
        }
        return false;
    }
}

// On the driver's list of tables (query open on it): the views' rule, the name compared
// in upper case; the name as listed, or nullopt.
std::optional<std::string> listed_table(db::TADOQuery& query, const std::string& wanted) {
    for (; !query.Eof(); query.Next()) {
        std::string listed = query.Fields[0].AsString();
        std::string upper = listed;
        cp1251_upper(upper.data());
        if (upper == wanted) return listed;
    }
    return std::nullopt;
}

}  // namespace

int TableExists(const char* table, db::TADOQuery& query, std::string* catalogue_name) {
    OwnedText name;
    name.s = normalised_table_name(table);
    std::string wanted = name.s ? name.s : "";
    bool found = false;
    if (opened_view_query(query, "SELECT TNAME FROM TAB WHERE TNAME = " + sql_string_literal(wanted.c_str()),
                          [&] { query.OpenTables(); })) {
        found = !query.Eof();
        if (found && catalogue_name) *catalogue_name = query.Fields[0].AsString();
    } else if (std::optional<std::string> listed = listed_table(query, wanted)) {
        found = true;
        if (catalogue_name) *catalogue_name = *listed;
    }
    query.Close();
    return found ? 1 : 0;
}

int ReadColumns(const char* table, ColumnCatalog** catalog, db::TADOQuery& query) {
    return ReadColumns(table, catalog, query, nullptr);
}

int ReadColumns(const char* table, ColumnCatalog** catalog, db::TADOQuery& query, const std::string* catalogue_name) {
    OwnedText name;
    name.s = normalised_table_name(table);
    std::string wanted = name.s ? name.s : "";
    std::string text = "SELECT COLNO, CNAME, COLTYPE, WIDTH, SCALE, PRECISION FROM COL WHERE TNAME = " +
                       sql_string_literal(wanted.c_str()) + " ORDER BY COLNO";
    opened_view_query(query, text, [&] {
        // The driver's columns of the table listed under this name (TableExists's rule),
        // the name it gave when the caller has it.
        if (catalogue_name) {
            query.OpenColumns(*catalogue_name);
            return;
        }
        query.OpenTables();
        std::optional<std::string> listed = listed_table(query, wanted);
        query.OpenColumns(listed ? *listed : wanted);
    });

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
    // A year before the first keeps its era, " BC", after the text, so every width has room
    // for it: a date's text is never cut to a year of the other era.
    const int era = 3;
    if (starts_with(type, "DATE")) return 19 + era;  // YYYY-MM-DD HH:MM:SS
    if (starts_with(type, "TIMESTAMP")) {
        // YYYY-MM-DD HH:MM:SS.fffffffff, and the offset when the zone is part of the value:
        // " +HH:MM", or as PostgreSQL writes it, up to "+HH:MM:SS" (a zone's local mean time).
        bool zoned = std::strstr(type, "TIME ZONE") && !std::strstr(type, "LOCAL TIME ZONE");
        return 29 + (zoned ? 9 : 0) + era;
    }
    return 0;
}

int numeric_field_length(long places, long scale, NumberWidths widths) {
    if (places <= 0) return kDefaultNumericLength;
    if (widths == NumberWidths::precision) return static_cast<int>(places);
    // Every value of the type: a sign, the integer digits (at least the leading 0), and the
    // point and the decimals.
    long whole = std::max(places - scale, 1L);
    return static_cast<int>(1 + whole + (scale > 0 ? 1 + scale : 0));
}

int numeric_precision_of_field(int length, int scale, NumberWidths widths) {
    int best = std::max(scale, 1), exact = 0;
    // Field lengths grow with the precision (several precisions may share one), so the
    // search stops at the first length past the one wanted.
    for (int p = best; p <= 1000; ++p) {
        int made = numeric_field_length(p, scale, widths);
        if (made > length) break;
        if (made == length) exact = p;
        else best = p;
    }
    return exact ? exact : best;
}

long FieldDescription(char** work, const ColumnCatalog* catalog, int count, std::vector<ColumnPlan>* plan,
                      NumberWidths widths) {
    STRSIM(work, 32, '\0');
    plan->clear();
    std::vector<std::string> full;
    for (int i = 1; i <= count; ++i) full.push_back(field_text(element(catalog->names, i)));
    std::vector<std::string> names = field_names(full);
    // Each field's type, length element and decimals; the lengths of the text fields cut to
    // the widest may still shrink, so the text is made once they are known.
    struct Piece {
        char type;
        std::string length;
        long decimals;
    };
    std::vector<Piece> pieces;
    long record = 1;  // the deletion flag
    long capped_texts = 0, capped_bytes = 0;
    for (int i = 1; i <= count; ++i) {
        const char* type = element(catalog->types, i);
        const char* scale = element(catalog->scales, i);
        const char* precision = element(catalog->precisions, i);
        ColumnPlan p{false, 0, 0, {}, false};
        Piece piece{'C', {}, 0};
        long length = 0;
        if (is_numeric_type(type)) {
            long places = std::atol(precision);
            long given_scale = EMPTY(scale) ? 0 : std::atol(scale);
            long decimals = std::max(given_scale, 0L);
            if (places > 0) length = numeric_field_length(places, given_scale, widths);
            else if (decimals > 0) length = kDefaultNumericLength;
            if (length > kMostNumberLength) {
                length = kMostNumberLength;
                p.length_capped = true;
                decimals = std::min(decimals, length - 2);
            }
            piece = {'N', length > 0 ? std::to_string(length) : "", decimals};
            p.numeric = true;
            p.width = places > 0 ? static_cast<int>(length) : 0;
            p.decimals = static_cast<int>(decimals);
            if (length == 0) length = kDefaultNumericLength;
        } else {
            const char* width = element(catalog->widths, i);
            length = std::atol(width);
            if (int date_width = date_text_width(type)) length = std::max(length, static_cast<long>(date_width));
            if (length > kMostTextLength) {
                length = kMostTextLength;
                p.length_capped = true;
                ++capped_texts;
                capped_bytes += length;
            }
            // A width that is no length is passed on for the engine to refuse, as it is.
            piece = {'C', length > 0 ? std::to_string(length) : width, 0};
        }
        record += length > 0 ? length : 0;
        p.field = names[static_cast<size_t>(i - 1)];
        p.name_cut = std::strlen(element(catalog->names, i)) > kFieldNameLength;
        plan->push_back(p);
        pieces.push_back(piece);
    }
    // Text fields cut to the widest share what the other fields leave of a record, so that
    // one long column does not cost the table.
    long left = kMostRecordBytes - (record - capped_bytes);
    if (record > kMostRecordBytes && capped_texts > 0 && left >= capped_texts) {
        long share = left / capped_texts;
        for (size_t i = 0; i < pieces.size(); ++i)
            if (!(*plan)[i].numeric && (*plan)[i].length_capped) pieces[i].length = std::to_string(share);
        record = record - capped_bytes + share * capped_texts;
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        STRADD(work, names[i].c_str(), ",", ",", std::string(1, pieces[i].type).c_str(), ",", pieces[i].length.c_str(),
               nullptr);
        if (pieces[i].decimals > 0) STRADD(work, ",", std::to_string(pieces[i].decimals).c_str(), nullptr);
        STRADD(work, ";", nullptr);
    }
    return record;
}
