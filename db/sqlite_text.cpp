// Text at the SQLite edge (see sqlite_text.h).

#include "db/sqlite_text.h"

#include "toolkit/codepage.h"

namespace db {

std::string message_of(sqlite3* db) {
    const char* text = sqlite3_errmsg(db);
    return text ? cp1251_from_utf8(text) : std::string();
}

}  // namespace db
