// The rows of a .dbf file as Debian's python3-dbfread reads them (dbf_rows.py).

#include "tests/db/dbf_rows.h"

#include "tests/support/test_support.h"

const bool kHostPython = true;

std::string dbf_rows(const std::string& file) {
    Outcome r = run_program("/usr/bin/python3 " + source_dir() + "/tests/db/dbf_rows.py " + file);
    return r.status == 0 ? r.out : "<python3 failed: " + r.out + r.err + ">";
}
