// Table creation: the file layout byte for byte, the descriptor forms, the reports, and the
// refusals that leave no file behind.

#include <cstring>
#include <ctime>
#include <filesystem>

#include "dbf_fixture.h"
#include "toolkit/platform.h"
#include "trevik.h"

namespace {

using Create = DbfTest;

// The 32 raw bytes of one descriptor, counted from 0: descriptor 1 starts at 32 + 32 = 64. When
// the file ends before that offset substr throws, so ask only for a field the table should have.
std::string desc(const std::string& file, int field) { return read_file(file).substr(32 + 32 * field, 32); }

// The sizes follow from the description: 32 + 2 * 32 + 2 = 98 bytes of header, one end mark for 99
// in all, and a record of 1 + 5 + 10 = 16 with its deletion mark. Bytes 1-3 and 12-14 hold the
// clock, so they are left to HeaderStampIsTheLocalClock.
TEST_F(Create, TwoFieldTableHasTheExactLayout) {
    EXPECT_EQ(Dbf_creat("T", "A,,C,5;B,,N,10,2;"), 0);
    std::string f = read_file("T.dbf");
    ASSERT_EQ(f.size(), 99u);
    EXPECT_EQ((unsigned char)f[0], 0x03);
    EXPECT_EQ(file_le32(f, 4), 0);
    EXPECT_EQ(file_le16(f, 8), 98);
    EXPECT_EQ(file_le16(f, 10), 16);
    EXPECT_EQ(f.substr(15, 17), std::string(17, '\0'));
    // Bytes 96 and 97 close the header and the end mark stands at 98, where the first record would
    // begin. The explicit length 3 is needed because the literal contains a NUL.
    EXPECT_EQ(f.substr(96), std::string("\x0D\x00\x1A", 3));
    std::string a = desc("T.dbf", 0), b = desc("T.dbf", 1);
    EXPECT_EQ(a.substr(0, 11), std::string("A\0\0\0\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(a[11], 'C');
    // Offset 0 of a record is the deletion mark, so the first field starts at 1; A is 5 long,
    // which puts B at 1 + 5 = 6.
    EXPECT_EQ(file_le16(a, 12), 1);
    EXPECT_EQ(file_le16(b, 12), 6);  // offsets follow without gap
    EXPECT_EQ(file_le16(b, 14), 10);
    EXPECT_EQ((int)b[16], 10);
    EXPECT_EQ((int)b[17], 2);
    EXPECT_EQ(a.substr(18, 13), std::string(13, ' '));  // an empty second element is present
    EXPECT_EQ(a[31], '\0');
    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(Reccount(), 0);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// One field entry and the descriptor it must produce, checked as the only field of its table.
struct FieldCase {
    const char* entry;
    const char* name;   // the 11 name bytes up to the first NUL
    char type;
    int len;            // bytes 14-15
    // Bytes 16 and 17 depend on the type: for a character field they are the low and high byte of
    // the length (300 is 0x012C, so 0x2C and 0x01), otherwise the length and the decimals.
    int b16, b17;
    const char* rest;   // bytes 18-30, blank-padded to 13; null: all zero
    const char* why;
};

// Every entry overwrites the same T.dbf, so each check reads the table just made.
TEST_F(Create, DescriptorForms) {
    const FieldCase cases[] = {
        {"NAME", "NAME", 'C', 10, 10, 0, nullptr, "defaults: C, 10, no second element"},
        {"NAME,,C,30", "NAME", 'C', 30, 30, 0, "", "empty second element is 13 blanks"},
        {"DT,,D,20", "DT", 'D', 8, 8, 0, "", "a date is always 8 long"},
        {"T,,C,300", "T", 'C', 300, 0x2C, 0x01, "", "character length is 16 bits in 16-17"},
        {"P,,N,12,2", "P", 'N', 12, 12, 2, "", "numeric length and decimals"},
        {"Q,,C,7,3", "Q", 'C', 7, 7, 0, "", "decimals do not apply to a character field"},
        {"N1,,N,,", "N1", 'N', 10, 10, 0, "", "empty length and decimals take the defaults"},
        {"E,,,5", "E", 'C', 5, 5, 0, "", "empty type takes the default"},
        {"ABCDEFGHIJKLMN,,C,3", "ABCDEFGHIJ", 'C', 3, 3, 0, "", "long name cut to 10"},
        {"R,remark text here,G,4", "R", 'G', 4, 4, 0, "remark text h", "second element cut to 13"},
        {"S, x ,N, 6 , 1 ,extra", "S", 'N', 6, 6, 1, " x ", "blanks around numbers, extra element"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.why);
        log_.clear();
        Dbf_creat("T", c.entry);
        std::string d = desc("T.dbf", 0);
        EXPECT_EQ(std::string(d.c_str()), c.name);
        EXPECT_EQ(d[11], c.type);
        EXPECT_EQ(file_le16(d, 12), 1);
        EXPECT_EQ(file_le16(d, 14), c.len);
        EXPECT_EQ((unsigned char)d[16], c.b16);
        EXPECT_EQ((unsigned char)d[17], c.b17);
        // An absent second element leaves zeros, a present one is padded with blanks: " x " gets
        // 10 more. An expected text must not exceed 13 characters, or the unsigned subtraction
        // wraps.
        std::string rest = c.rest ? std::string(c.rest) + std::string(13 - std::strlen(c.rest), ' ') : std::string(13, '\0');
        EXPECT_EQ(d.substr(18, 13), rest);
        EXPECT_EQ(d[31], '\0');
        EXPECT_EQ(file_le16(read_file("T.dbf"), 10), 1 + c.len);
        EXPECT_TRUE(log_.empty()) << log_.summary();
    }
}

// These mistakes are reported once with code 4, yet the file is still written with the usable
// entries: "A;;B" gives two descriptors, the empty one between them being skipped.
TEST_F(Create, ReportsAndGoesOn) {
    struct Case {
        const char* description;
        const char* text;
        int fields;  // descriptors in the file written after the report
    } cases[] = {
        {"", "Dbf_creat - Отсутствует описание полей!", 0},
        {"A;;B", "Dbf_creat - Ошибка в описании полей!", 2},
        {";A", "Dbf_creat - Ошибка в описании полей!", 1},
        {"X,,L,1", "Dbf_creat - Неверный тип поля!", 1},
        {"X,,c,1", "Dbf_creat - Неверный тип поля!", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        log_.clear();
        // Removing the previous table ensures that the file examined below was written by this
        // call.
        std::filesystem::remove("T.dbf");
        Dbf_creat("T", c.description);
        ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
        EXPECT_EQ(log_.reports()[0].text, c.text);
        EXPECT_EQ(log_.reports()[0].code, 4);
        std::string f = read_file("T.dbf");
        // 32 bytes of fixed header, 2 closing bytes and the end mark make 35, plus 32 for each
        // descriptor; with no fields the file is just those 35 bytes.
        ASSERT_EQ(f.size(), 35u + 32u * c.fields);
        EXPECT_EQ(file_le16(f, 8), 34 + 32 * c.fields);
    }
    // The wrong letter is kept as written, and a lower-case c still has a 16-bit length.
    Dbf_creat("T", "X,,c,300");
    EXPECT_EQ(desc("T.dbf", 0)[11], 'c');
    EXPECT_EQ((unsigned char)desc("T.dbf", 0)[17], 1);
}

// Unlike the mistakes in ReportsAndGoesOn, these stop the creation. Some cases put a valid field
// before the bad one, so an existing table must survive even when the fault comes late in the
// description.
TEST_F(Create, LengthsTheLayoutCannotHoldWriteNoFile) {
    struct Case {
        const char* description;
        const char* text;
    } cases[] = {
        {"AMOUNT,,N,0", "Dbf_creat - Недопустимая длина поля AMOUNT"},
        {"AMOUNT,,N,-3", "Dbf_creat - Недопустимая длина поля AMOUNT"},
        {"OK,,C,3;AMOUNT,,N,256", "Dbf_creat - Недопустимая длина поля AMOUNT"},
        {"AMOUNT,,G,300", "Dbf_creat - Недопустимая длина поля AMOUNT"},
        {"AMOUNT,,C,32768", "Dbf_creat - Недопустимая длина поля AMOUNT"},
        {"AMOUNT,,C,0", "Dbf_creat - Недопустимая длина поля AMOUNT"},
        {"AMOUNT,,N,5,-1", "Dbf_creat - Недопустимое число десятичных знаков поля AMOUNT"},
        {"AMOUNT,,N,5,256", "Dbf_creat - Недопустимое число десятичных знаков поля AMOUNT"},
        {"A,,C,20000;AMOUNT,,C,20000", "Dbf_creat - Слишком длинная запись, поле AMOUNT"},
    };
    // Written once for all cases: each refusal has to leave it intact for the next.
    write_file("T.dbf", "old contents");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        log_.clear();
        Dbf_creat("T", c.description);
        ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
        EXPECT_EQ(log_.reports()[0].text, c.text);
        EXPECT_EQ(log_.reports()[0].code, 4);
        EXPECT_EQ(read_file("T.dbf"), "old contents");
    }
    // The largest lengths that fit are taken, and such a table opens again.
    log_.clear();
    // With the deletion mark this makes a record of 32764 bytes, the longest accepted. The numeric
    // field below fills its one-byte length and one-byte decimals, 255 each.
    Dbf_creat("T", "A,,C,32763");
    Dbf_creat("U", "A,,N,255,255");
    EXPECT_TRUE(log_.empty()) << log_.summary();
    EXPECT_EQ(file_le16(read_file("T.dbf"), 10), 32764);
    EXPECT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    EXPECT_TRUE(log_.empty()) << log_.summary();
    // One byte more could never be opened: refused.
    Dbf_creat("V", "A,,C,32764");
    // The log was found empty just above, so this one report belongs to the refused table.
    ASSERT_EQ(log_.reports().size(), 1u);
    EXPECT_EQ(log_.reports()[0].text, "Dbf_creat - Слишком длинная запись, поле A");
}

// The description ends in a semicolon after field 1022, which is accepted without a report;
// appending LAST after it then makes field 1023.
TEST_F(Create, MoreThan1022FieldsAreRefused) {
    std::string d;
    for (int i = 1; i <= 1022; ++i) {
        d += 'F';
        d += std::to_string(i);
        d += ",,C,1;";
    }
    Dbf_creat("T", d.c_str());
    EXPECT_TRUE(log_.empty()) << log_.summary();
    // 32 * 1022 + 34 = 32738. One more descriptor would give 32770, beyond the 32767 of a signed
    // 16-bit number.
    EXPECT_EQ(file_le16(read_file("T.dbf"), 8), 32 * 1022 + 34);
    d += "LAST,,C,1";
    Dbf_creat("U", d.c_str());
    ASSERT_EQ(log_.reports().size(), 1u);
    EXPECT_EQ(log_.reports()[0].text, "Dbf_creat - Слишком много полей, поле LAST");
    EXPECT_FALSE(std::filesystem::exists("U.dbf"));
}

TEST_F(Create, FileNameAndReplacement) {
    write_file("ORDERS.dbf", std::string(5000, 'x'));
    Dbf_creat("ORDERS.OLD", "A,,C,5");
    // The given extension is replaced by .dbf, so the existing file is the target. Its 5000 bytes
    // exceed the new 67, so any leftover would show in the size.
    EXPECT_EQ(read_file("ORDERS.dbf").size(), 32u + 32u + 3u);  // replaced completely
    std::filesystem::create_directory("d.x");
    Dbf_creat("d.x/T", "A");  // a folder's point is not the name's: the file is inside it
    EXPECT_TRUE(std::filesystem::exists("d.x/T.dbf"));
    EXPECT_FALSE(std::filesystem::exists("d.dbf"));
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(Create, FileThatCannotBeCreatedIsReported) {
    Dbf_creat("nofolder/T", "A");
    ASSERT_EQ(log_.reports().size(), 1u);
    EXPECT_EQ(log_.reports()[0].text, "Db_create - Ошибка создания файла nofolder/T.dbf");  // named
    EXPECT_EQ(log_.reports()[0].code, 2);
}

// The stamp is compared with a time taken outside the call, which works only if both fall in the
// same second; hence the repeated attempts.
TEST_F(Create, HeaderStampIsTheLocalClock) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        time_t before = time(nullptr);
        Dbf_creat("T", "A");
        time_t after = time(nullptr);
        if (before != after) continue;  // the clock ticked during the call: try again
        struct tm t;
        os_local_time(before, &t);
        std::string f = read_file("T.dbf");
        // The header keeps two digits of the year: tm_year counts from 1900, so 124 is stored as
        // 24.
        EXPECT_EQ((int)f[1], t.tm_year % 100);
        EXPECT_EQ((int)f[2], t.tm_mon + 1);
        EXPECT_EQ((int)f[3], t.tm_mday);
        EXPECT_EQ((int)f[12], t.tm_min);
        EXPECT_EQ((int)f[13], t.tm_sec);
        EXPECT_EQ((int)f[14], t.tm_sec);
        return;
    }
    FAIL() << "the clock never stood still for one call";
}

// Fails the first allocation of the creation, then the second, and so on, until a run finishes
// without reaching the chosen number. Every failure must leave at least one report with code 8.
TEST_F(Create, EveryAllocationFailureIsReportedAndSurvived) {
    bool field_tag_seen = false;
    for (long n = 1; n < 200; ++n) {
        log_.clear();
        long refused = mem_failures();
        mem_fail_at(n);
        Dbf_creat("T", "A,,C,5;B,,N,10,2;C,x,D");
        // Disarmed before the checks, so that their own allocations cannot be refused.
        mem_fail_at(0);
        // An unchanged failure count means the call made fewer than n allocations, so every one of
        // them has had its turn.
        if (mem_failures() == refused) break;  // no allocation number n any more: done
        ASSERT_FALSE(log_.empty()) << "allocation " << n << " failed without a report";
        bool has_code8 = false;
        for (const Report& r : log_.reports()) {
            has_code8 = has_code8 || r.code == 8;
            field_tag_seen = field_tag_seen || r.text == "Dbf_create - Field:";
        }
        EXPECT_TRUE(has_code8) << log_.summary();
    }
    // Gathered over all runs, since only some failures need to carry this text; it shows that the
    // loop reached the allocation for a field.
    EXPECT_TRUE(field_tag_seen);
}

}  // namespace
