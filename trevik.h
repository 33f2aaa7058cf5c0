// trevik's engines as one library: the string and array toolkit, the .dbf table engine and
// the .ntx index engine. Outside programs include this header and link trevik_engine.
#pragma once

#include "toolkit/toolkit.h"
#include "toolkit/codepage.h"
#include "dbf/dbf.h"
#include "ntx/ntx.h"
