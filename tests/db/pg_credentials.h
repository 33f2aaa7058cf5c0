// The data source and login that tests/db/pg_fixture.sh sets up (see pg_schema.sql).
#pragma once

inline constexpr const char* kPgDsn = "trevik_pg";
inline constexpr const char* kPgUser = "trevik";
inline constexpr const char* kPgPassword = "Pa;ss{w}rd=1";
