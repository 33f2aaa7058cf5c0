// The check of a finished table (see table_check.h).
//
// Header bytes that the close changes are the update stamp (1-3 and 12-14) and the record
// count (4-7); every other byte, field descriptors included, stays as Dbf_creat wrote it.

#include "app/table_check.h"

#include <cerrno>
#include <cstring>

#include "toolkit/codepage.h"
#include "toolkit/little_endian.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

namespace {

enum { HEADER = 32, END_MARK = 0x1A };

bool read_at(int fd, std::string* bytes, size_t length, off_t offset) {
    bytes->assign(length, '\0');
    return os_read(fd, bytes->data(), length, offset) == static_cast<ssize_t>(length);
}

bool fault(const std::string& shown, const char* what) {
    SysError(("Файл " + cp1251_from_utf8(shown) + " изменён другой программой во время выгрузки: " + what).c_str(), 3);
    return false;
}

// Whether byte i of a header is one the close rewrites.
bool set_by_close(size_t i) { return (i >= 1 && i <= 7) || (i >= 12 && i <= 14); }

}  // namespace

bool ReadCreatedHeader(int fd, const std::string& shown, std::string* header) {
    std::string head;
    if (read_at(fd, &head, HEADER, 0)) {
        size_t length = get_le16u(reinterpret_cast<const unsigned char*>(head.data()) + 8);
        if (length >= HEADER && read_at(fd, header, length, 0)) return true;
    }
    SysError_with_reason(("Ошибка чтения файла " + cp1251_from_utf8(shown)).c_str(), 2, errno ? errno : EIO);
    return false;
}

bool TableIsAsWritten(int fd, const std::string& created, long rows, const std::string& shown) {
    std::string now;
    off_t file_size = 0;
    if (os_size(fd, &file_size) != 0 || !read_at(fd, &now, created.size(), 0)) return fault(shown, "заголовок не читается");
    for (size_t i = 0; i < created.size(); ++i)
        if (!set_by_close(i) && now[i] != created[i]) return fault(shown, "заголовок не тот, что записан");
    const unsigned char* h = reinterpret_cast<const unsigned char*>(now.data());
    if (get_le32(h + 4) != rows) return fault(shown, "число записей не то, что записано");
    long long records = static_cast<long long>(get_le16u(h + 10)) * rows;
    long long size = static_cast<long long>(created.size()) + records + 1;
    if (file_size != size) return fault(shown, "размер файла не тот, что записан");
    std::string mark;
    if (!read_at(fd, &mark, 1, size - 1) || mark[0] != END_MARK) return fault(shown, "нет метки конца данных");
    // Every record the copy appended begins with the blank of a live record; a zero there
    // is a stretch the file lost and got back empty.
    if (rows > 0 && (!read_at(fd, &mark, 1, size - 1 - get_le16u(h + 10)) || mark[0] != ' '))
        return fault(shown, "последняя запись пуста");
    return true;
}
