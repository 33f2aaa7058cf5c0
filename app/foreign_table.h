// Reading a table file that another program wrote: any dBASE III-family .dbf with fields
// C, N, F, D, L and M (the memo texts in the dBASE III memo file .dbt beside it), in the
// code page it was written in.
//
// What it keeps true:
//   (1) Everything that can be checked before the records is checked when the table is
//       opened: the header, every field descriptor, the record length against the fields,
//       the file's size against the header's record count, the memo file's presence and
//       the code page. A file that fails any check is refused there, with a message
//       saying what is wrong, so that a caller who opens first writes nothing for it.
//   (2) With salvage, a size that disagrees with the header is no refusal: the whole
//       records the size holds are read, up to the first slot that holds no record.
//   (3) The bytes of a field are handed out as the file holds them; what they mean (a
//       number, a date, a text in the code page) is the caller's to judge.
//   (4) The file is only read: it is opened read-only and nothing is written to it.
// Every failure raises ForeignTableError, its text Windows-1251.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/code_page.h"

class ForeignTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ForeignField {
    std::string name;  // as the file holds it (its code page), NULs cut off
    char type;         // C, N, F, D, L or M
    int length;
    int decimals;      // 0 for all but N and F
    size_t offset;     // in the record; the deletion mark is byte 0
};

struct ForeignTableOptions {
    std::string encoding;  // the code page to take; "" to find it (header, .cpg, CP866)
    bool salvage = false;  // read the whole records the size holds when it disagrees
};

class ForeignTable {
public:
    // Opens path (UTF-8) and checks it, (1); raises ForeignTableError when it is refused.
    ForeignTable(const std::string& path, const ForeignTableOptions& options);
    ~ForeignTable();
    ForeignTable(const ForeignTable&) = delete;
    ForeignTable& operator=(const ForeignTable&) = delete;

    const std::vector<ForeignField>& fields() const { return fields_; }
    const CodePage& code_page() const { return page_; }
    // Where the code page came from: "--encoding", "language byte", ".cpg" or "default".
    const std::string& code_page_source() const { return page_source_; }
    // Records the header counts, and records that will be read (they differ only after a
    // salvage, when the second is the most the size holds).
    long header_records() const { return header_records_; }
    long records() const { return records_; }
    // True when the size disagreed with the header and salvage let the file be read.
    bool salvaged() const { return salvaged_; }

    // Moves to the next record: false after the last (also, with salvage, at the first
    // slot that holds no record). Raises ForeignTableError when the file cannot be read or
    // a record's deletion mark is neither ' ' nor '*' (a damaged record).
    bool next();
    long record_number() const { return current_; }  // from 1; 0 before the first
    bool deleted() const { return record_[0] == '*'; }
    // The bytes of field i (from 0) in the current record.
    std::string_view raw(size_t i) const {
        return std::string_view(record_ + fields_[i].offset, static_cast<size_t>(fields_[i].length));
    }
    // The memo text the M field i points to, as the memo file holds it (the file's code
    // page), without its end marks: false when the field points to none (blanks or 0).
    // Raises ForeignTableError for a pointer past the memo file's end or a text with no end.
    bool memo(size_t i, std::string* bytes);

private:
    void check_header(const std::string& path, const ForeignTableOptions& options);
    void fill();

    int fd_ = -1;
    int memo_fd_ = -1;
    int64_t memo_size_ = 0;
    std::vector<ForeignField> fields_;
    CodePage page_;
    std::string page_source_;
    int header_length_ = 0;
    int record_length_ = 0;
    long header_records_ = 0;
    long records_ = 0;
    bool salvaged_ = false;
    long current_ = 0;
    std::vector<char> buffer_;
    size_t buffer_records_ = 0;  // whole records in buffer_
    size_t buffer_at_ = 0;       // index in buffer_ of the current record
    long buffer_first_ = 0;      // record number of buffer_'s first record
    const char* record_ = nullptr;
};
