// The data source and login that tests/db/pg_fixture.sh sets up (see pg_schema.sql), and
// the switch that points the driver manager at the fixture's odbc.ini and odbcinst.ini.
#pragma once

#include <cstdlib>

inline constexpr const char* kPgDsn = "trevik_pg";
inline constexpr const char* kPgUser = "trevik";
inline constexpr const char* kPgPassword = "Pa;ss{w}rd=1";

// Call before the first connection; TREVIK_PG_STATE is the fixture's folder (CMake).
inline void use_pg_fixture() {
    setenv("ODBCSYSINI", TREVIK_PG_STATE, 1);
    setenv("ODBCINI", TREVIK_PG_STATE "/odbc.ini", 1);
}
