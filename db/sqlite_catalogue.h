// The Oracle-style user catalogue of an SQLite connection: the views TAB and COL, and the
// way back from the names they hand out to the tables of the database.
//
// What it keeps true:
//   (1) TAB and COL exist on every connection (as temporary views) and list the tables and
//       views of the database with names upper-cased the run's way (Windows-1251 letters,
//       Cyrillic included: trevik_upper), so that every spelling of a name the run accepts
//       finds its table.
//   (2) COL lists every column SELECT * returns, generated ones included, in that order.
//   (3) A name the catalogue handed out, put in double quotes after FROM or JOIN, reaches
//       the database's own table of that name, even where SQLite alone would not find it
//       (a Cyrillic name, whose case SQLite does not fold) or would find a catalogue view
//       instead (a table named TAB or COL): route_table_names writes it as main."name".
//   (4) Declared Oracle types are reported as Oracle reports them; SQLite's own types are
//       described so that every value the backend delivers fits the field the export
//       makes for it, which takes one scan of the table (in batches of as many columns as
//       a result may hold) when COL is asked about it.
#pragma once

#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

namespace db {

// One column as COL reports it; a null member is reported as a database null.
struct ColumnInfo {
    std::string type;
    std::string width;
    std::string scale;      // empty with has_scale false: null
    std::string precision;  // empty with has_precision false: null
    bool has_scale = false;
    bool has_precision = false;
    bool listed = true;     // false for a column SELECT * leaves out (a hidden one)
};

class SqliteCatalogue {
public:
    // Registers the catalogue's functions on db and makes the views; raises db::Error.
    explicit SqliteCatalogue(sqlite3* db);
    SqliteCatalogue(const SqliteCatalogue&) = delete;
    SqliteCatalogue& operator=(const SqliteCatalogue&) = delete;

    // Forgets the columns measured for earlier queries: each query sees its tables as they
    // are when it starts.
    void new_query() { tables_.clear(); }

    // The query text (UTF-8) with every double-quoted name right after FROM or JOIN that
    // names a table or view of the database, by the catalogue's upper case, written as
    // main."<its own name>"; the rest of the text, strings and comments included, as it is.
    std::string route_table_names(const std::string& sql) const;

private:
    // The SQL function behind COL's type columns: (table, cid, what: 1 type, 2 width,
    // 3 scale, 4 precision) to that text of the column's ColumnInfo, or null; a failed
    // scan fails the statement with its message. The catalogue is the function's user data.
    static void column_function(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    // The answer of COL for column cid of table, worked out on the first question; null
    // for a column the table lacks.
    const ColumnInfo* column(const std::string& table, int cid);
    // Every column of table as COL reports it, in column order, measuring values where (4)
    // says so; raises db::Error when the database fails the scan.
    std::vector<ColumnInfo> column_catalog(const std::string& table);

    sqlite3* db_;
    std::map<std::string, std::vector<ColumnInfo>> tables_;  // by table name, for one query
};

// The run's upper case of a UTF-8 name: through Windows-1251 (cp1251_upper) and back.
std::string catalogue_upper(const std::string& utf8_name);

}  // namespace db
