// The ODBC data sources the tests' fixtures set up: the PostgreSQL server of pg_fixture.sh
// (with the TAB and COL views), the MariaDB server of maria_fixture.sh and the SQLite file
// of sqlite_odbc_fixture.sh (neither has them). Each fixture's folder holds its odbc.ini and
// odbcinst.ini; CMake gives the folders as TREVIK_*_STATE.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/db/pg_source.h"

struct OdbcSource {
    std::string name;      // the test's name for it
    std::string dsn;       // the data source
    std::string uid;       // user/password as the run takes it
    std::string state;     // the fixture's folder
};

// A test's name for the source, for GoogleTest's messages.
inline void PrintTo(const OdbcSource& s, std::ostream* os) { *os << s.name; }

inline std::vector<OdbcSource> odbc_sources() {
    std::string uid = std::string(kPgUser) + "/" + kPgPassword;
    return {{"postgresql", kPgDsn, uid, TREVIK_PG_STATE},
            {"mariadb", "trevik_maria", uid, TREVIK_MARIA_STATE},
            {"sqlite", "trevik_sqlite", "any/thing", TREVIK_SQLITE_ODBC_STATE}};
}

// Points this process's driver manager at a fixture's files, before its first connection.
// Under Wine it does not reach the host's driver manager: there CTest names every fixture's
// data source (tests/db/CMakeLists.txt).
inline void use_odbc_source(const OdbcSource& s) {
    set_environment("ODBCSYSINI", s.state);
    set_environment("ODBCINI", s.state + "/odbc.ini");
}

// The environment that points the driver manager at a fixture's files, as a prefix of a
// shell command line. SQLite's driver leaves blocks it allocated when it is unloaded, which
// the Sanitize build's leak check would count against the program: for that driver alone
// the check is off.
inline std::string odbc_environment(const OdbcSource& s) {
    std::string env = "ODBCSYSINI='" + s.state + "' ODBCINI='" + s.state + "/odbc.ini' ";
    if (s.name == "sqlite") env += "ASAN_OPTIONS=detect_leaks=0 ";
    return env;
}
