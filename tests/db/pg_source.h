// The data source and login that tests/db/pg_fixture.sh sets up (see pg_schema.sql), and
// the switch that points the driver manager at the fixture's odbc.ini and odbcinst.ini.
#pragma once

#include "support/test_support.h"

inline constexpr const char* kPgDsn = "trevik_pg";
inline constexpr const char* kPgUser = "trevik";
inline constexpr const char* kPgPassword = "Pa;ss{w}rd=1";

// Call before the first connection; TREVIK_PG_STATE is the fixture's folder (CMake). Under
// Wine this does not reach the host's driver manager: there CTest names the data sources
// (tests/db/CMakeLists.txt).
inline void use_pg_fixture() {
    set_environment("ODBCSYSINI", TREVIK_PG_STATE);
    set_environment("ODBCINI", TREVIK_PG_STATE "/odbc.ini");
}
