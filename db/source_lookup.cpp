// Finding the database a Data Source text names (see source_lookup.h).

#include "app/source_lookup.h"

#include "app/database.h"
#include "toolkit/codepage.h"
#include "toolkit/platform.h"

#ifdef TREVIK_HAVE_ODBC
#include "odbc_api.h"
#endif

namespace db {

namespace {

#ifdef TREVIK_HAVE_ODBC
// Whether a and b are the same text but for the case of ASCII letters.
bool same_ascii(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

// True when the driver manager lists a data source of this name (compared ignoring ASCII
// case, as the driver manager reads odbc.ini), or one named Default, which it would use for
// any name. The narrow call is enough: data-source names in odbc.ini are plain text.
bool odbc_source_defined(const std::string& name) {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return true;  // let connect tell
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    bool found = false;
    SQLCHAR dsn[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR driver[256];
    SQLSMALLINT dsn_length = 0, driver_length = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (!found && SQL_SUCCEEDED(SQLDataSources(env, direction, dsn, sizeof dsn, &dsn_length, driver,
                                                  sizeof driver, &driver_length))) {
        const char* listed = reinterpret_cast<const char*>(dsn);
        found = same_ascii(listed, name.c_str()) || same_ascii(listed, "Default");
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}
#endif

bool only_blanks(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

SourceLookup look_up_source(const std::string& source) {
    if (only_blanks(source)) return SourceLookup::none_given;
    std::string path = utf8_from_cp1251(source);
    int kind = os_path_kind(path.c_str(), 0);
    bool there = kind != OS_NOTHING;
    if (kind == OS_REGULAR) return SourceLookup::found;
    if (names_sqlite_file(source)) return there ? SourceLookup::not_a_file : SourceLookup::no_file;
    if (source.find('=') != std::string::npos) return SourceLookup::found;
#ifdef TREVIK_HAVE_ODBC
    if (odbc_source_defined(path)) return SourceLookup::found;
#endif
    // A folder of that name is most likely what was meant.
    return there ? SourceLookup::not_a_file : SourceLookup::nowhere;
}

}  // namespace db
