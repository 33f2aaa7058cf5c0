// The floor under trevik-import into SQLite: the same rows inserted with the least work
// SQLite allows, one prepared INSERT in one transaction, values bound as they are.
//
//   import_floor SOURCE.db TABLE TARGET.db CREATE-STATEMENT
//
// The rows of TABLE are read from SOURCE.db into memory first (not timed); then TARGET.db
// (which must not exist) is made, CREATE-STATEMENT run, and the timed part begins: BEGIN,
// the prepared INSERT for every row, COMMIT. Prints the seconds of the timed part.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Value {
    int type;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or SQLITE_NULL
    long long integer;
    double real;
    std::string text;
};

int fail(sqlite3* db, const char* what) {
    std::fprintf(stderr, "import_floor: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: import_floor SOURCE.db TABLE TARGET.db CREATE-STATEMENT\n");
        return 64;
    }
    sqlite3* source = nullptr;
    if (sqlite3_open_v2(argv[1], &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return fail(source, "open");
    std::string select = std::string("SELECT * FROM \"") + argv[2] + "\"";
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(source, select.c_str(), -1, &read, nullptr) != SQLITE_OK) return fail(source, "select");
    int columns = sqlite3_column_count(read);
    std::vector<Value> values;
    while (sqlite3_step(read) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            Value v{sqlite3_column_type(read, i), 0, 0, {}};
            if (v.type == SQLITE_INTEGER) v.integer = sqlite3_column_int64(read, i);
            else if (v.type == SQLITE_FLOAT) v.real = sqlite3_column_double(read, i);
            else if (v.type != SQLITE_NULL) v.text = reinterpret_cast<const char*>(sqlite3_column_text(read, i));
            values.push_back(std::move(v));
        }
    }
    sqlite3_finalize(read);
    sqlite3_close(source);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[3], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return fail(db, "target");
    if (sqlite3_exec(db, argv[4], nullptr, nullptr, nullptr) != SQLITE_OK) return fail(db, "create");
    std::string insert = std::string("INSERT INTO \"") + argv[2] + "\" VALUES (?";
    for (int i = 1; i < columns; ++i) insert += ", ?";
    insert += ")";

    auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* put = nullptr;
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(db, "begin");
    if (sqlite3_prepare_v2(db, insert.c_str(), -1, &put, nullptr) != SQLITE_OK) return fail(db, "insert");
    for (size_t at = 0; at < values.size(); at += static_cast<size_t>(columns)) {
        for (int i = 0; i < columns; ++i) {
            const Value& v = values[at + static_cast<size_t>(i)];
            if (v.type == SQLITE_INTEGER) sqlite3_bind_int64(put, i + 1, v.integer);
            else if (v.type == SQLITE_FLOAT) sqlite3_bind_double(put, i + 1, v.real);
            else if (v.type == SQLITE_NULL) sqlite3_bind_null(put, i + 1);
            else sqlite3_bind_text(put, i + 1, v.text.data(), static_cast<int>(v.text.size()), SQLITE_STATIC);
        }
        if (sqlite3_step(put) != SQLITE_DONE) return fail(db, "step");
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(db, "commit");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sqlite3_close(db);
    std::printf("%.3f\n", seconds);
    return 0;
}
