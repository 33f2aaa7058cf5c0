// Shared fixture of the table engine tests: a fresh working folder, small tables made by
// the engine itself, and a teardown that closes every table a test left open, so that the
// engine's global state never leaks from one test into the next.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

class DbfTest : public InTempDir {
protected:
    void TearDown() override;
};

// Creates table `name` from `description` and appends one record per row (values by field
// number), then closes it. Records listed in `deleted` (1-based) get the '*' mark by
// editing the file, since the engine has no operation that deletes.
void make_table(const char* name, const char* description, const std::vector<std::vector<std::string>>& rows,
                const std::vector<int>& deleted = {});

// The header field at `offset` of a file, as the file holds it.
int file_le16(const std::string& bytes, int offset);
int file_le32(const std::string& bytes, int offset);

// A table file read while a work area appends to it, without the space reserved after its
// end mark: the bytes up to the last 0x1A when only zero bytes follow it, else all of them.
std::string without_reserved_tail(const std::string& bytes);

// Walks the current table with Ntxtop/Ntxskip(1) and returns the record numbers visited.
std::vector<int> walk(void);
