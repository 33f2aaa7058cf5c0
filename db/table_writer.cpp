// What every inserting writer shares: choosing the backend, the quoting of names, and the
// statements that are the same on every database (see table_writer.h).

#include "app/table_writer.h"

#include "toolkit/codepage.h"

namespace db {

std::string quoted_identifier(const std::string& name, char quote) {
    std::string out(1, quote);
    for (char c : name) {
        out += c;
        if (c == quote) out += quote;
    }
    return out + quote;
}

void TableWriter::create_table(const std::string& table, const std::vector<NewColumn>& columns) {
    std::string sql = "CREATE TABLE " + quote_name(table) + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ", ";
        sql += quote_name(columns[i].name) + " " + type_of(columns[i]);
    }
    run(sql + ")");
}

void TableWriter::delete_rows(const std::string& table) { run("DELETE FROM " + quote_name(table)); }

void TableWriter::drop_created(const std::string& table) { run("DROP TABLE " + quote_name(table)); }

std::unique_ptr<TableWriter> open_table_writer(const ConnectionSettings& settings, bool may_create) {
    if (backend_kind(settings) == BackendKind::sqlite) return open_sqlite_writer(settings.data_source, may_create);
    return open_odbc_writer(settings.data_source, settings.user, settings.password);
}

}  // namespace db
