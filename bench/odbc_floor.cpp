// The floor under an export through ODBC: the table's rows fetched the way the export's
// backend fetches them (a forward-only read-only cursor, every column bound to an array of
// a block of rows: text as UTF-16, numbers as narrow text, dates as the interface's
// structures), and every byte of every value touched, with nothing converted, laid out or
// written. What an export costs beyond this is the cost of trevik's own layers.
//   odbc_floor CONNECTION_STRING TABLE        (the password in TREVIK_PWD, if any)
// Prints the rows and a checksum of the values' bytes (so that nothing is optimised away).
// For trying what a driver makes of other ways to ask (bench/odbc_bench.sh):
// FLOOR_CURSOR=N sets the cursor type to N (SQL_ATTR_CURSOR_TYPE: 0 forward-only, 1 keyset,
// 2 dynamic, 3 static) and FLOOR_PREPARE=1 prepares and executes instead of executing
// directly.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void fail(SQLSMALLINT type, SQLHANDLE handle, const char* call) {
    SQLCHAR state[6] = {}, message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    std::fprintf(stderr, "odbc_floor: %s: %s %s\n", call, state, message);
    std::exit(1);
}

struct Column {
    SQLSMALLINT c_type;
    SQLLEN element;
    std::vector<unsigned char> data;
    std::vector<SQLLEN> lengths;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: odbc_floor CONNECTION_STRING TABLE\n");
        return 2;
    }
    std::string text = argv[1];
    if (const char* pwd = std::getenv("TREVIK_PWD")) {
        // In braces, a '}' inside doubled, as the connection string's grammar has it.
        text += ";PWD={";
        for (const char* p = pwd; *p; ++p) text += *p == '}' ? std::string("}}") : std::string(1, *p);
        text += "}";
    }
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT)))
        fail(SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    const char* cursor = std::getenv("FLOOR_CURSOR");
    SQLULEN cursor_type = cursor ? std::strtoul(cursor, nullptr, 10) : SQL_CURSOR_FORWARD_ONLY;
    SQLSetStmtAttr(st, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursor_type), 0);
    SQLSetStmtAttr(st, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    std::string sql = std::string("SELECT * FROM ") + argv[2];
    const char* prepare = std::getenv("FLOOR_PREPARE");
    if (prepare && std::string(prepare) == "1") {
        if (!SQL_SUCCEEDED(SQLPrepare(st, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)))
            fail(SQL_HANDLE_STMT, st, "SQLPrepare");
        if (!SQL_SUCCEEDED(SQLExecute(st))) fail(SQL_HANDLE_STMT, st, "SQLExecute");
    } else if (!SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
        fail(SQL_HANDLE_STMT, st, "SQLExecDirect");
    }
    SQLSMALLINT count = 0;
    SQLNumResultCols(st, &count);
    // The export's block: 1 MB of arrays, at most 512 rows.
    std::vector<Column> columns(static_cast<size_t>(count));
    size_t row_bytes = 0;
    for (SQLSMALLINT c = 1; c <= count; ++c) {
        SQLSMALLINT type = 0, digits = 0, nullable = 0, name_length = 0;
        SQLULEN size = 0;
        SQLDescribeCol(st, static_cast<SQLUSMALLINT>(c), nullptr, 0, &name_length, &type, &size, &digits, &nullable);
        Column& col = columns[static_cast<size_t>(c - 1)];
        switch (type) {
        case SQL_NUMERIC: case SQL_DECIMAL: case SQL_INTEGER: case SQL_SMALLINT: case SQL_TINYINT:
        case SQL_BIGINT: case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE:
            col.c_type = SQL_C_CHAR;
            col.element = static_cast<SQLLEN>(std::max<SQLULEN>(size + 3, 64));
            break;
        case SQL_TYPE_DATE: col.c_type = SQL_C_TYPE_DATE; col.element = sizeof(SQL_DATE_STRUCT); break;
        case SQL_TYPE_TIMESTAMP: col.c_type = SQL_C_TYPE_TIMESTAMP; col.element = sizeof(SQL_TIMESTAMP_STRUCT); break;
        default:
            col.c_type = SQL_C_WCHAR;
            col.element = static_cast<SQLLEN>((2 * (size ? size : 255) + 1) * sizeof(SQLWCHAR));
        }
        row_bytes += static_cast<size_t>(col.element) + sizeof(SQLLEN);
    }
    size_t rows = std::min<size_t>(std::max<size_t>((1u << 20) / row_bytes, 1), 512);
    std::vector<SQLUSMALLINT> status(rows);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
    for (size_t c = 0; c < columns.size(); ++c) {
        Column& col = columns[c];
        col.data.assign(rows * static_cast<size_t>(col.element), 0);
        col.lengths.assign(rows, 0);
        if (!SQL_SUCCEEDED(SQLBindCol(st, static_cast<SQLUSMALLINT>(c + 1), col.c_type, col.data.data(), col.element,
                                      col.lengths.data())))
            fail(SQL_HANDLE_STMT, st, "SQLBindCol");
    }
    uint64_t sum = 0, total = 0;
    for (;;) {
        SQLRETURN rc = SQLFetch(st);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, st, "SQLFetch");
        for (SQLULEN r = 0; r < fetched; ++r) {
            for (const Column& col : columns) {
                SQLLEN n = col.lengths[r];
                if (n == SQL_NULL_DATA) continue;
                if (col.c_type != SQL_C_CHAR && col.c_type != SQL_C_WCHAR) n = col.element;
                const unsigned char* p = col.data.data() + r * static_cast<size_t>(col.element);
                for (SQLLEN i = 0; i < n && i < col.element; ++i) sum += p[i];
            }
        }
        total += fetched;
    }
    std::printf("%llu rows, checksum %llu\n", static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(sum));
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
