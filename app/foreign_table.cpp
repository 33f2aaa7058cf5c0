// Reading another program's table file (see foreign_table.h).
//
// The records are read in blocks of about a megabyte with plain reads, so that a table of
// any size is read in the same memory; the memo file is read at the pointer of each memo.
// Files are reached through the platform layer (toolkit/platform.h) alone.

#include "app/foreign_table.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "toolkit/codepage.h"
#include "toolkit/little_endian.h"
#include "toolkit/platform.h"

namespace {

// Thirty-two bytes of fixed header, then thirty-two per field, then the 0x0D mark: a table with
// one field therefore has a header of at least 65 bytes, which is the least check_header accepts.
constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
// A memo pointer counts blocks of this size from the start of the memo file, so pointer 3 means
// byte 1536.
constexpr int64_t kMemoBlock = 512;
constexpr size_t kBlockBytes = 1 << 20;
// Bounds the memory one memo can take when its end mark is missing. It is tested after a chunk is
// appended, so the text may pass it by less than one block before memo() gives up.
constexpr size_t kLongestMemo = 64u << 20;

// Paths are kept in UTF-8 for the platform calls, while messages are in Windows-1251; a path goes
// through here before it joins a message.
std::string shown(const std::string& path) { return cp1251_from_utf8(path); }

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw ForeignTableError(shown(path) + ": " + why);
}

std::string hex_byte(unsigned char b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// The path with its extension (the part after the last '.' of the file name) replaced.
std::string beside(const std::string& path, const char* extension) {
    size_t name = static_cast<size_t>(os_last_name(path.c_str()) - path.c_str());
    // A dot counts only inside the file name. For "data.v1/table" the last dot belongs to the
    // folder, so the extension is appended to the whole path instead of cutting it at "data".
    size_t dot = path.rfind('.');
    std::string stem = dot != std::string::npos && dot >= name ? path.substr(0, dot) : path;
    return stem + extension;
}

// The file beside path with that extension, in lower or upper case; "" when neither exists.
std::string find_beside(const std::string& path, const char* lower, const char* upper) {
    // Lower case is tried first and wins where both files exist.
    for (const char* extension : {lower, upper}) {
        std::string candidate = beside(path, extension);
        if (os_is_regular_file(candidate.c_str())) return candidate;
    }
    return "";
}

// Reads exactly n bytes or fails. A short read is continued from where it stopped and an
// interrupted one repeated; reaching the end of the file early counts as failure, and the buffer
// may then be partly filled.
bool read_whole(int fd, void* into, size_t n, int64_t at) {
    char* p = static_cast<char*>(into);
    while (n > 0) {
        ssize_t got = os_read(fd, p, n, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
        at += got;
    }
    return true;
}

}  // namespace

ForeignTable::ForeignTable(const std::string& path, const ForeignTableOptions& options) {
    if (!os_is_regular_file(path.c_str())) refuse(path, "нет такого файла");
    fd_ = os_open(path.c_str(), OS_READ);
    if (fd_ < 0) refuse(path, std::string("файл не открывается (") + std::strerror(errno) + ")");
    try {
        // A constructor that throws never gets its destructor run, so both descriptors must be
        // closed here before the error goes on.
        check_header(path, options);
    } catch (...) {
        if (memo_fd_ >= 0) os_close(memo_fd_);
        os_close(fd_);
        throw;
    }
}

ForeignTable::~ForeignTable() {
    if (memo_fd_ >= 0) os_close(memo_fd_);
    if (fd_ >= 0) os_close(fd_);
}

// Everything next(), fill() and memo() compute with is settled here: field offsets, record length,
// record count, memo file and code page. They do not check these again, so a condition loosened
// here must be handled there.
void ForeignTable::check_header(const std::string& path, const ForeignTableOptions& options) {
    off_t file_size = 0;
    if (os_size(fd_, &file_size) != 0) refuse(path, "размер файла не узнать");
    const int64_t size = file_size;
    unsigned char header[kHeaderSize];
    if (size < kHeaderSize + 1 || !read_whole(fd_, header, kHeaderSize, 0))
        refuse(path, "файл короче заголовка таблицы dBASE");
    // dBASE III's two versions: without memo file and with one. Later versions keep their
    // memo texts in other files, which are not read here.
    if (header[0] != 0x03 && header[0] != 0x83)
        refuse(path, "не таблица dBASE III (байт версии " + hex_byte(header[0]) + ")");
    // The count is taken as unsigned before widening, so that a set top bit does not turn it
    // negative where long has 64 bits.
    header_records_ = static_cast<long>(static_cast<uint32_t>(get_le32(header + 4)));
    header_length_ = get_le16u(header + 8);
    record_length_ = get_le16u(header + 10);
    // The upper bound also keeps the body size computed below from going negative.
    if (header_length_ < kHeaderSize + kDescriptorSize + 1 || header_length_ > size)
        refuse(path, "длина заголовка (" + std::to_string(header_length_) + ") не подходит к файлу");
    // The smallest record is the deletion mark and a field of one byte. This also rules out a zero
    // divisor in the block and salvage arithmetic.
    if (record_length_ < 2) refuse(path, "длина записи в заголовке (" + std::to_string(record_length_) + ") меньше двух");

    // The descriptors, up to the 0x0D that ends them, which must lie within the header.
    std::vector<unsigned char> descriptors(static_cast<size_t>(header_length_ - kHeaderSize));
    if (!read_whole(fd_, descriptors.data(), descriptors.size(), kHeaderSize)) refuse(path, "заголовок не читается");
    size_t at = 0;
    // Byte 0 of a record is its deletion mark, so the first field starts at 1. With fields of 10
    // and 5 bytes the offsets are 1 and 11, and offset ends at 16, which must equal the header's
    // record length.
    size_t offset = 1;
    bool has_memo = false;
    while (at < descriptors.size() && descriptors[at] != 0x0D) {
        if (at + kDescriptorSize > descriptors.size()) refuse(path, "описания полей не закончены знаком 0x0D");
        const unsigned char* d = descriptors.data() + at;
        ForeignField f;
        // The name slot has 11 bytes and ends at its first zero, if there is one; strnlen keeps
        // the read within the slot.
        f.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
        f.type = static_cast<char>(d[11]);
        // A character field has no decimals, so its width takes both bytes: 0x2C 0x01 is 300. The
        // other types keep the width in the first byte and the decimals in the second.
        f.length = f.type == 'C' ? get_le16u(d + 16) : d[16];
        f.decimals = f.type == 'C' ? 0 : d[17];
        f.offset = offset;
        std::string which = "поле " + std::to_string(fields_.size() + 1) + " (" + f.name + ")";
        if (f.name.empty()) refuse(path, which + ": пустое имя");
        bool sound = true;
        switch (f.type) {
        case 'C': sound = f.length >= 1; break;
        case 'N': case 'F':
            // Decimals must leave room for at least one more character: width 10 with 9 decimals
            // passes, 10 with 10 is refused.
            sound = f.length >= 1 && f.decimals < f.length;
            break;
        case 'D': sound = f.length == 8; break;
        case 'L': sound = f.length == 1; break;
        case 'M': sound = f.length == 10; has_memo = true; break;
        default:
            refuse(path, which + ": тип " + std::string(1, f.type) + " не читается (читаются C, N, F, D, L, M)");
        }
        if (!sound)
            refuse(path, which + ": длина " + std::to_string(f.length) + ", знаков " + std::to_string(f.decimals) +
                             " не подходят к типу " + std::string(1, f.type));
        offset += static_cast<size_t>(f.length);
        fields_.push_back(f);
        at += kDescriptorSize;
    }
    // Catches descriptors that fill the header exactly, with no 0x0D after the last; the check
    // inside the loop catches only a partial one.
    if (at >= descriptors.size()) refuse(path, "описания полей не закончены знаком 0x0D");
    if (fields_.empty()) refuse(path, "в таблице нет полей");
    if (static_cast<int64_t>(offset) != record_length_)
        refuse(path, "длина записи в заголовке (" + std::to_string(record_length_) + ") не равна сумме длин полей (" +
                         std::to_string(offset) + ")");

    // The size: the header, the records it counts, and at most an end mark after them.
    int64_t body = size - header_length_;
    // Multiplied in 64 bits, since a large count times the record length can exceed 32.
    int64_t counted = static_cast<int64_t>(header_records_) * record_length_;
    bool fits = body == counted;
    // One byte beyond the records is accepted only if it is 0x1A. With 10 records of 16 bytes the
    // body may be 160 bytes, or 161 with the mark.
    if (body == counted + 1) {
        unsigned char last = 0;
        fits = read_whole(fd_, &last, 1, size - 1) && last == 0x1A;
    }
    records_ = header_records_;
    if (!fits) {
        // Salvage counts by file size and ignores the header's count, so the result may be larger
        // or smaller than it. The division drops a cut record: 165 bytes at 16 each give 10.
        long whole = static_cast<long>(body / record_length_);
        if (!options.salvage)
            refuse(path, "размер файла (" + std::to_string(size) + " байт) не соответствует заголовку: " +
                             std::to_string(header_records_) + " записей по " + std::to_string(record_length_) +
                             " байт после заголовка в " + std::to_string(header_length_) + " байт" +
                             " (--salvage прочтёт целые записи, которые в нём есть: " + std::to_string(whole) + ")");
        salvaged_ = true;
        records_ = whole;
    }

    // The M fields decide whether a memo file is needed, not the version byte; a table without
    // them opens even if its memo file is absent.
    if (has_memo) {
        std::string memo_path = find_beside(path, ".dbt", ".DBT");
        if (memo_path.empty()) refuse(path, "нет файла примечаний " + shown(beside(path, ".dbt")) + " для полей M");
        memo_fd_ = os_open(memo_path.c_str(), OS_READ);
        off_t memo_size = 0;
        if (memo_fd_ < 0 || os_size(memo_fd_, &memo_size) != 0)
            refuse(path, "файл примечаний " + shown(memo_path) + " не открывается");
        memo_size_ = memo_size;
    }

    // The code page: as asked, else as the header says, else as a .cpg says, else CP866.
    std::string name = options.encoding;
    // page_source_ follows each step that supplies the name, so that the refusal at the end can
    // say where a bad name came from.
    page_source_ = "--encoding";
    if (name.empty()) {
        name = code_page_of_language_byte(header[29]);
        page_source_ = "language byte";
    }
    if (name.empty()) {
        std::string cpg = find_beside(path, ".cpg", ".CPG");
        if (!cpg.empty()) {
            char text[64] = {};
            int cpg_fd = os_open(cpg.c_str(), OS_READ);
            ssize_t got = cpg_fd >= 0 ? os_read(cpg_fd, text, sizeof text - 1, 0) : -1;
            if (cpg_fd >= 0) os_close(cpg_fd);
            if (got > 0) name = code_page_of_cpg_text(std::string_view(text, static_cast<size_t>(got)));
            page_source_ = ".cpg";
            // A .cpg that is present but names nothing usable stops the opening; falling through
            // to CP866 could silently garble the text.
            if (name.empty()) refuse(path, shown(cpg) + " не называет кодовую страницу");
        }
    }
    if (name.empty()) {
        name = "CP866";
        page_source_ = "default";
    }
    if (!load_code_page(name, &page_))
        refuse(path, "кодовая страница " + cp1251_from_utf8(name) + " (" + page_source_ +
                         ") неизвестна или не однобайтовая");
}

// Loads the block after the one held. Callers must know that a record remains. For 100000 records
// of 16 bytes the first call takes 65536, and the second has 34464 left and takes those.
void ForeignTable::fill() {
    long left = records_ - (buffer_first_ + static_cast<long>(buffer_records_)) + 1;
    buffer_first_ += static_cast<long>(buffer_records_);
    size_t n = std::max<size_t>(1, kBlockBytes / static_cast<size_t>(record_length_));
    if (static_cast<long>(n) > left) n = static_cast<size_t>(left);
    buffer_.resize(n * static_cast<size_t>(record_length_));
    // Record numbers start at 1, hence the subtraction; the product is 64-bit so that offsets in
    // large tables do not overflow.
    int64_t at = header_length_ + static_cast<int64_t>(buffer_first_ - 1) * record_length_;
    if (!read_whole(fd_, buffer_.data(), buffer_.size(), at))
        throw ForeignTableError("таблица не читается с записи " + std::to_string(buffer_first_) + " (" +
                                std::strerror(errno) + ")");
    buffer_records_ = n;
    buffer_at_ = 0;
}

// Moves to the next record and returns false at the end. Records marked '*' as deleted are
// returned like the others. record_ points into buffer_, so what was taken from it must be used
// before the next call.
bool ForeignTable::next() {
    if (current_ >= records_) return false;
    if (current_ == 0) {
        // Sets up an empty block standing before record 1, so that fill() needs no special case
        // for its first call.
        buffer_first_ = 1;
        buffer_records_ = 0;
        fill();
    } else if (++buffer_at_ >= buffer_records_) {
        fill();
    }
    record_ = buffer_.data() + buffer_at_ * static_cast<size_t>(record_length_);
    ++current_;
    if (record_[0] != ' ' && record_[0] != '*') {
        if (salvaged_) {
            // Lowering the count makes the end permanent: if slot 6 is bad, records_ and current_
            // both become 5 and later calls return false at once. Until then records_ is only an
            // upper bound in a salvaged table.
            records_ = current_ - 1;  // the records end at the first slot that holds none
            current_ = records_;
            return false;
        }
        throw ForeignTableError("запись " + std::to_string(current_) + " повреждена (метка удаления " +
                                hex_byte(static_cast<unsigned char>(record_[0])) + ")");
    }
    return true;
}

// Returns false when the record has no memo, which differs from true with an empty text. It reads
// the pointer of the current record, so a successful next() must come first.
bool ForeignTable::memo(size_t i, std::string* bytes) {
    bytes->clear();
    std::string_view pointer = raw(i);
    int64_t block = 0;
    bool any = false;
    for (char c : pointer) {
        // Padding is skipped: nine spaces and a 5 give block 5, byte 2560. Ten digits at most,
        // times 512, stay well within 64 bits.
        if (c == ' ' || c == '\0') continue;
        if (c < '0' || c > '9')
            throw ForeignTableError("запись " + std::to_string(current_) + ", поле " + fields_[i].name +
                                    ": ссылка на примечание не число");
        block = block * 10 + (c - '0');
        any = true;
    }
    // Block 0 holds the memo file's own header, so a zero pointer means no memo, just as a blank
    // one does.
    if (!any || block == 0) return false;
    int64_t at = block * kMemoBlock;
    if (at >= memo_size_)
        throw ForeignTableError("запись " + std::to_string(current_) + ", поле " + fields_[i].name +
                                ": примечание в блоке " + std::to_string(block) + " за концом файла примечаний");
    // A dBASE III memo ends at its first 0x1A (the writer puts two).
    char chunk[kMemoBlock];
    while (at < memo_size_) {
        // The last block of the file may be short, so only the bytes that exist are asked for;
        // read_whole would fail on a full block there.
        size_t n = static_cast<size_t>(std::min<int64_t>(kMemoBlock, memo_size_ - at));
        if (!read_whole(memo_fd_, chunk, n, at)) throw ForeignTableError("файл примечаний не читается");
        const void* end = std::memchr(chunk, 0x1A, n);
        if (end) {
            bytes->append(chunk, static_cast<size_t>(static_cast<const char*>(end) - chunk));
            return true;
        }
        bytes->append(chunk, n);
        if (bytes->size() > kLongestMemo) break;
        at += static_cast<int64_t>(n);
    }
    // Reached when the file ends, or the length limit is passed, before a 0x1A. The text gathered
    // so far is left in bytes but must not be taken as a whole memo.
    throw ForeignTableError("запись " + std::to_string(current_) + ", поле " + fields_[i].name +
                            ": примечание в блоке " + std::to_string(block) + " не закончено знаком 0x1A");
}
