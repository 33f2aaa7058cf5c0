// The ODBC API as the driver manager of this system declares it (unixODBC on Linux). Its
// twin in ../windows/ serves the Windows build; the build puts one of the two folders on
// the include path, so that the ODBC code includes "odbc_api.h" alone and never asks
// which system it is built for.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
