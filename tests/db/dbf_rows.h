// The rows of a .dbf file as a reader outside trevik sees them, for the tests that compare
// what an export wrote with what the database holds.
#pragma once

#include <string>

// The file in the form of dbf_rows.py: a line of fields (NAME,TYPE,LENGTH,DECIMALS;...),
// then one line per record not deleted with the field texts, trimmed, joined by '|', in
// Windows-1251. On Linux the reader is Debian's python3-dbfread (dbf_rows.py); under Wine,
// which cannot start the host's Python, it is a reading of the file's bytes that prints the
// same (dbf_rows_bytes.cpp). A reader's failure is a text in <...>.
std::string dbf_rows(const std::string& file);

// True where the tests can start the host's Python for readers of their own (dbf_dump.py).
extern const bool kHostPython;
