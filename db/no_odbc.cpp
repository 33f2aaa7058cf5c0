// The ODBC side of a build made without the ODBC backend (TREVIK_ODBC off): the choice of
// backend (backend_kind) stays the same, and a Data Source it hands to ODBC is refused here
// with the reason, instead of being taken for something else.

#include "app/database.h"
#include "app/table_writer.h"

namespace db {

namespace {

[[noreturn]] void no_odbc(const std::string& source) {
    throw Error("Data Source '" + source + "' is not an SQLite database file, and this build has no ODBC backend");
}

}  // namespace

std::unique_ptr<Backend> open_odbc(const std::string& source, const std::string&, const std::string&) {
    no_odbc(source);
}

std::unique_ptr<TableWriter> open_odbc_writer(const std::string& dsn, const std::string&, const std::string&) {
    no_odbc(dsn);
}

}  // namespace db
