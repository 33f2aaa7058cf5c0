// The ODBC API of Windows' own driver manager (odbc32), whose headers need the system's
// types declared first. Its twin in ../posix/ serves Linux; the build puts one of the two
// folders on the include path.
#pragma once

// The least of the system's headers, and no min/max macros to break std::min and std::max.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
