// Table creation from a field description text, the header's update stamp, and the rule
// that turns a table or index name into its file name.
//
// A table file written here is, byte for byte: the 32-byte header, one 32-byte descriptor
// per field, 0x0D 0x00, the records (none yet) and exactly one 0x1A end mark. The header
// length counts the zero byte after 0x0D (32 x fields + 34), so a new table is
// 32 x fields + 35 bytes long and the record count (size - header - 1) / record length
// reads 0. A description the layout cannot hold writes no file at all, and Dbf_creat says so
// by its result: a half-sensible table would be worse than none.

#include <cerrno>
#include <cstring>

#include "dbf/dbf.h"
#include "dbf/dbf_internal.h"
#include "dbf/filelock.h"
#include "dbf/identity.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

void dbf_stamp_header(unsigned char* hdr) {
    // The stamp is read back out of the clock's own texts: the date text gives year, month
    // and day; the time text written over it from the third character on makes
    // YYHHMMSS, whose last two pairs are the minute and the second. The hour is not kept.
    char text[16] = {0};
    int day = 0, month = 0, year = 0;
    Date_str(text, 0);
    char yy[3] = {text[0], text[1], 0};
    hdr[1] = (unsigned char)STRVAL(yy);
    Date_parse(text, &day, &month, &year);
    hdr[2] = (unsigned char)month;
    hdr[3] = (unsigned char)day;
    Time_str(text + 2, 0, 1);
    Date_parse(text, &day, &month, &year);
    hdr[12] = (unsigned char)month;  // the minute
    hdr[13] = (unsigned char)day;    // the second
    hdr[14] = (unsigned char)STRVAL(text + 6);
}

void dbf_take_stamp(const unsigned char* hdr) {
    Dbf_stamp[0] = hdr[1];
    Dbf_stamp[1] = hdr[2];
    Dbf_stamp[2] = hdr[3];
    Dbf_stamp[3] = hdr[12];
    Dbf_stamp[4] = hdr[13];
    Dbf_stamp[5] = hdr[14];
    Dbf_stamp[6] = 0;
}

// An element that is absent or holds only blanks takes its default.
static int element_given(char** elements, int count, int i) {
    if (count < i || elements[i] == nullptr) return 0;
    for (const char* p = elements[i]; *p; ++p)
        if (*p != ' ') return 1;
    return 0;
}

// Reports a field the layout cannot hold; the report names the field.
static void refuse_field(const char* what, const char* field) {
    SysError_named(what, field, 4);
}

// Fills one 32-byte descriptor from the elements of one entry. Returns the field's length,
// or 0 when the field is refused (already reported).
static int describe_field(unsigned char* d, char** el, int count, int offset) {
    std::memset(d, 0, DBF_DESC_SIZE);
    const char* name = el[1] ? el[1] : "";
    // Longer names are cut to the 10 characters the descriptor holds.
    std::strncpy((char*)d, name, 10);

    if (count >= 2) {
        char* text = nullptr;
        STRCPY(&text, el[2]);
        PADR(&text, 13, ' ');
        if (text) std::memcpy(d + 18, text, 13);
        STRFREE(&text);
    }

    char type = 'C';
    long len = 10;
    long dec = 0;
    // An empty type element takes the default, as an empty length or decimals does.
    if (element_given(el, count, 3)) {
        type = el[3][0];
        if (type != 'C' && type != 'N' && type != 'D' && type != 'G')
            SysError("Dbf_creat - Неверный тип поля!", 4);
    }
    if (type == 'D') len = 8;
    if (type != 'D' && element_given(el, count, 4)) len = STRVAL(el[4]);
    if (element_given(el, count, 5)) dec = STRVAL(el[5]);

    int is_char = CHRUPPER(type) == 'C';
    if (len < 1 || len > (is_char ? DBF_MAX_TEXT : 255)) {
        refuse_field("Dbf_creat - Недопустимая длина поля ", name);
        return 0;
    }
    if (!is_char && (dec < 0 || dec > 255)) {
        refuse_field("Dbf_creat - Недопустимое число десятичных знаков поля ", name);
        return 0;
    }
    if (offset + len > DBF_MAX_RECORD) {
        refuse_field("Dbf_creat - Слишком длинная запись, поле ", name);
        return 0;
    }

    d[11] = (unsigned char)type;
    put_le16(d + 12, offset);
    put_le16(d + 14, (int)len);
    if (is_char) {
        put_le16(d + 16, (int)len);  // a character field's length is 16 bits wide
    } else {
        d[16] = (unsigned char)len;
        d[17] = (unsigned char)dec;
    }
    return (int)len;
}

// Reports that the table file could not be made, naming it: a person who meets the message
// must know which file, in which folder the name says, was refused.
static void create_failed(const char* file, int err) {
    SysError_named_with_reason("Db_create - Ошибка создания файла ", file, 2, err);
}

int Dbf_creat(const char* name, const char* description) {
    char** entries = nullptr;
    int n = STRSPLIT(description ? description : "", &entries, ';');
    if (n <= 0) {
        SysError("Dbf_creat - Отсутствует описание полей!", 4);
        n = 0;
    }

    // Header, descriptors, 0x0D 0x00 and the end mark, built whole and written at once.
    size_t image_size = DBF_HDR_SIZE + (size_t)n * DBF_DESC_SIZE + 3;
    unsigned char* image = (unsigned char*)mem_calloc(image_size);
    if (image == nullptr) {
        SysError("Dbf_create - Field:", 8);
        M_FREE(&entries);
        return -1;
    }
    unsigned char* hdr = image;
    hdr[0] = 0x03;
    dbf_stamp_header(hdr);

    int fields = 0;
    int offset = 1;
    int refused = 0;
    for (int i = 1; i <= n && !refused; ++i) {
        char** el = nullptr;
        int count = STRSPLIT(entries[i] ? entries[i] : "", &el, ',');
        if (count <= 0) {
            // No descriptor is written for it, so the counts in the header stay true.
            SysError("Dbf_creat - Ошибка в описании полей!", 4);
        } else if (fields == DBF_MAX_FIELDS) {
            refuse_field("Dbf_creat - Слишком много полей, поле ", el[1]);
            refused = 1;
        } else {
            int len = describe_field(image + DBF_HDR_SIZE + (size_t)fields * DBF_DESC_SIZE, el, count, offset);
            if (len == 0) {
                refused = 1;
            } else {
                offset += len;
                ++fields;
            }
        }
        M_FREE(&el);
    }
    M_FREE(&entries);
    if (refused) {
        mem_free(image);
        return -1;
    }

    put_le16(hdr + DBF_HDR_LEN, DBF_DESC_SIZE * fields + 34);
    put_le16(hdr + DBF_REC_LEN, offset);
    unsigned char* tail = image + DBF_HDR_SIZE + (size_t)fields * DBF_DESC_SIZE;
    tail[0] = 0x0D;
    tail[1] = 0x00;
    tail[2] = 0x1A;
    size_t size = DBF_HDR_SIZE + (size_t)fields * DBF_DESC_SIZE + 3;

    // An existing file is emptied only under its lock, so that a table another program
    // holds is refused rather than cut under it.
    char* file = dbf_file_name(name, ".dbf");
    int fd = file ? os_open(file, OS_READ | OS_WRITE | OS_CREATE) : -1;
    int result = 0;
    if (fd < 0) {
        if (file) create_failed(file, errno);
        result = -1;
    } else if (file_lock(fd, file, 1, "Dbf_creat") != 0) {
        os_close(fd);
        result = -1;
    } else {
        // One write of the whole image: the file is never seen with a header but no end mark.
        const int64_t before = dbf_modified_ns(fd);
        int err = os_truncate(fd, 0);
        ssize_t done = err == 0 ? os_write(fd, image, size, 0) : -1;
        if (err == 0 && done < 0) err = errno;
        if (done != (ssize_t)size) {
            create_failed(file, err != 0 ? err : ENOSPC);
            result = -1;
        }
        // A table made anew is another table, however soon after the old one (identity.h).
        dbf_identity_advance(fd, before);
        file_unlock(fd);
        os_close(fd);
    }
    STRFREE(&file);
    mem_free(image);
    return result;
}
