// trevik-dbf, run as a program: the commands, their exit status, UTF-8 on the terminal and
// CP866 in the file.

#include <cstdio>
#include <filesystem>

#include "dbf_program.h"
#include "support/test_support.h"
#include "toolkit/codepage.h"

namespace {


// Tests that need a table make it with create and append, so the commands under test also prepare
// the data for the steps after them. What list, info and seek print is compared with literal text,
// and some tests read the table back to check bytes at offsets worked out from the header and
// record lengths. A deleted record, a stale record count and odd stamps are patched straight into
// the file between two runs. The refusal tests keep a copy of the table and compare it after every
// case.
class TrevikDbf : public DbfProgram {};

TEST_F(TrevikDbf, CreateAppendListRoundTrip) {
    ASSERT_EQ(run(std::string("create t.dbf '") + U8("ИМЯ,,C,12;SUM,,N,8,2;BORN,,D") + "'").status, 0);
    // The field was created in capitals and is given here in small letters: names match whatever
    // their case, Cyrillic ones included.
    Outcome a = run(std::string("append t.dbf ") + U8("имя=Пётр") + " SUM=12.5 BORN=20240105");
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, "1\n");
    ASSERT_EQ(run("append t SUM=-1").status, 0);
    // CP866 in the file, the numeric value right-aligned.
    std::string f = read_file("t.dbf");
    // Field descriptors follow the 32-byte file header, 32 bytes each, with the name first.
    EXPECT_EQ(f.substr(32, 3), cp866_from_utf8(U8("ИМЯ")));
    // Records start at 130: 32 for the file header, 3 * 32 for the fields and 2 to end the header.
    // A record has 1 + 12 + 8 + 8 = 29 bytes, the first being the deletion mark. The 12 blanks are
    // 8 that fill the name and 4 before 12.5.
    EXPECT_EQ(f.substr(130, 29), std::string(" ").append(cp866_from_utf8(U8("Пётр"))).append("            12.520240105"));

    Outcome l = run("list t.dbf");
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.out, std::string("1\t \t") + U8("Пётр") + "        \t    12.5\t20240105\n"
                     "2\t \t            \t      -1\t        \n");
    EXPECT_EQ(run("list t.dbf --limit 1").out.find('\n'), l.out.find('\n'));
    // Separate --filter options are joined by "or": the first takes record 2, the second, where {
    // means "contains", takes record 1, so together they list the whole table.
    EXPECT_EQ(run(std::string("list t.dbf --filter 'SUM<0' --filter '") + U8("ИМЯ{ётр") + "'").out, l.out);
    EXPECT_EQ(run("list t.dbf --filter 'SUM<0'").out.substr(0, 2), "2\t");
}

// What the table would not read as written is refused, never guessed at: exit 1, the
// reason on standard error, nothing listed and nothing appended.
TEST_F(TrevikDbf, RefusesFiltersAndValuesItWouldHaveToGuess) {
    ASSERT_EQ(run("create t 'NAME,,C,5;SUM,,N,6,2;BORN,,D'").status, 0);
    ASSERT_EQ(run("append t NAME=a SUM=1").status, 0);
    struct Case {
        std::string args;
        std::string err_has;
    } cases[] = {
        {"list t --filter NOSUCH=1", "--filter 'NOSUCH=1': the table has no field of that name (it has NAME, SUM, BORN, and RECNO)"},
        {"list t --filter 'SUM<>1'", "unknown operator"},  // would be read as < with the operand >1
        {"list t --filter 'SUM=>1'", "unknown operator"},
        {"list t --filter RECNO=1 --filter 'NAME=a&SUM>x'", "'NAME=a&SUM>x', condition 2: this comparison is made on numbers"},
        {"list t --filter 'SUM=7,5'", "made on numbers"},
        {"list t --filter NAME", "no operator"},
        {"list t --filter ''", "no operator"},
        {"list t --filter 'RECNO{1'", "RECNO takes"},
        {"append t SUM=1234567", "SUM=1234567: N,6,2 holds at most 6 characters; the value has 7; nothing appended"},
        {"append t SUM=abc", "SUM=abc: not a number for a numeric field (N,6,2)"},
        {"append t SUM=7,5", "SUM=7,5: not a number"},
        {"append t 'SUM=1 2'", "not a number"},
        {"append t BORN=xyz", "BORN=xyz: not a date for a date field: YYYYMMDD"},
        {"append t BORN=2024-01-05", "not a date"},
        {"append t BORN=20230229", "not a date"},
        {"append t BORN=20241301", "not a date"},
        {"append t NAME=ok SUM=abc", "SUM=abc: not a number"},  // a sound value before it is not written either
    };
    // Taken with one record in the table, so an append that wrote even part of a record, or
    // touched the header's stamp, would show.
    std::string before = read_file("t.dbf");
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(read_file("t.dbf"), before) << c.args;
    }

    // Values that fit are stored as they were before the checks: numbers right-aligned,
    // blanks for an empty value, a leap day as given; sound filters still list.
    Outcome a = run("append t NAME=b SUM=123.45 BORN=20240229");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(run("append t NAME=c 'SUM= -7 ' BORN=").status, 0);
    std::string f = read_file("t.dbf");
    // A record is 1 + 5 + 6 + 8 = 20 bytes and one end byte closes the file, so this cuts out the
    // last two records. The blanks around -7 are dropped before it is right-aligned in its 6
    // places.
    EXPECT_EQ(f.substr(f.size() - 1 - 2 * 20, 40), " b    123.4520240229 c        -7        ");
    // Inside one filter & means "and", so the second option picks only record 2; with record 3
    // from SUM<0 the list starts at 2. The blank in 'SUM< 0' does not spoil the number, and that
    // list starts at 3.
    EXPECT_EQ(run("list t --filter 'SUM<0' --filter 'BORN>=20240101&NAME=b'").out.substr(0, 2) +
                  run("list t --filter 'SUM< 0'").out.substr(0, 2), "2\t3\t");
    // NOSUCH=1 is the filter refused in the first case above; after an entry that starts with * it
    // no longer stops the command.
    EXPECT_EQ(run("list t --filter '*anything' --filter NOSUCH=1").status, 0);  // the hook entry is not read
}

TEST_F(TrevikDbf, ListHidesDeletedRecordsUnlessAsked) {
    ASSERT_EQ(run("create t 'A,,C,1'").status, 0);
    for (const char* v : {"A=x", "A=y", "A=z"}) ASSERT_EQ(run(std::string("append t ") + v).status, 0);
    std::string f = read_file("t.dbf");
    // The header is 32 + 32 + 2 = 66 bytes and a record 2, so record 2 starts at 68 with its
    // deletion mark. Hiding it must not renumber the rest: z stays record 3.
    f[66 + 2] = '*';  // record 2
    write_file("t.dbf", f);
    EXPECT_EQ(run("list t").out, "1\t \tx\n3\t \tz\n");
    EXPECT_EQ(run("list t --show-deleted").out, "1\t \tx\n2\t*\ty\n3\t \tz\n");
}

TEST_F(TrevikDbf, InfoShowsHeaderAndFields) {
    ASSERT_EQ(run("create t 'A,,C,5;B,,N,10,2'").status, 0);
    ASSERT_EQ(run("append t A=1").status, 0);
    // A stale header count shows beside the one the file size gives.
    std::string f = read_file("t.dbf");
    // Byte 4 is the lowest byte of the header's record count. The file still has room for one
    // record: 98 bytes of header, 16 of record and the end byte.
    f[4] = 7;
    write_file("t.dbf", f);
    Outcome j = run("info t --json");
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_NE(j.out.find("\"version\":3,"), std::string::npos) << j.out;
    EXPECT_NE(j.out.find("\"records_in_header\":7,\"records_by_size\":1,\"header_length\":98,\"record_length\":16"),
              std::string::npos) << j.out;
    // Offsets count from the start of the record, where the deletion mark takes byte 0: A starts
    // at 1 and B at 1 + 5 = 6.
    EXPECT_NE(j.out.find("\"fields\":[{\"name\":\"A\",\"type\":\"C\",\"length\":5,\"decimals\":0,\"offset\":1},"
                         "{\"name\":\"B\",\"type\":\"N\",\"length\":10,\"decimals\":2,\"offset\":6}]}"),
              std::string::npos) << j.out;
    Outcome t = run("info t");
    ASSERT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("records:        7 in the header, 1 by the file size"), std::string::npos) << t.out;
    EXPECT_EQ(read_file("t.dbf"), f);  // looking changes nothing

    // The stamp as the header keeps it, said as such: a two-digit year, no hour; the
    // repeated second shown only when another writer left something else there.
    struct Stamp {
        char year, month, day, minute, second, again;
        const char* shown;
    } stamps[] = {
        {26, 12, 26, 30, 1, 1, "last update:    yy-mm-dd 26-12-26, minute 30, second 01 (two-digit year, no hour kept)\n"
                               "records:"},
        {8, 1, 5, 0, 59, 0, "yy-mm-dd 08-01-05, minute 00, second 59 (two-digit year, no hour kept)\n"
                            "                byte 14 holds 0, where this engine repeats the second\n"},
    };
    for (const Stamp& s : stamps) {
        // Bytes 1 to 3 hold the date, 12 and 13 the minute and second, 14 the second again. In the
        // first stamp 13 and 14 agree, so "records:" must follow at once; in the second they are
        // 59 and 0, which brings the extra line.
        f[1] = s.year, f[2] = s.month, f[3] = s.day, f[12] = s.minute, f[13] = s.second, f[14] = s.again;
        write_file("t.dbf", f);
        Outcome shown = run("info t");
        EXPECT_NE(shown.out.find(s.shown), std::string::npos) << shown.out;
    }
}

TEST_F(TrevikDbf, FailuresExitWithTheirStatusAndTheReasonOnStandardError) {
    struct Case {
        std::string args;
        std::string err_has;
        int status;  // 64: the command line could not be read; 1: refused or failed
    } cases[] = {
        {"", "Usage: trevik-dbf COMMAND", 64},
        {"frobnicate", "unknown command 'frobnicate'", 64},
        {"list nope.dbf", U8("System: Dbfuse - Ошибка открытия файла nope.dbf (No such file or directory)"), 1},
        {"create u 'A,,N,0'", U8("System: Dbf_creat - Недопустимая длина поля A"), 1},
        {"create u 'A,,L,1'", U8("System: Dbf_creat - Неверный тип поля!"), 1},
        {"create d 'A,,C,1'", U8("System: Db_create - Ошибка создания файла d.dbf (Is a directory)"), 1},
        {"create t", "create needs a table and a description", 64},
        {"append t A", "not FIELD=VALUE: A", 64},
        {"append t NOPE=1", U8("Нет поля с указанным именем: NOPE"), 1},
        {"list t --limit -1", "--limit needs a number", 64},
        {"list t --bogus", "unknown option --bogus", 64},
        {"info", "info needs a table", 64},
        {"list missing/t", "missing/t.dbf (No such file or directory)", 1},
    };
    // An empty t.dbf is already there, so the create after it also shows that an existing file is
    // replaced.
    write_file("t.dbf", "");
    ASSERT_EQ(run("create t 'A,,C,2'").status, 0);
    // A folder in the place of d.dbf makes create d fail in the system call itself, whatever
    // rights the user running the tests has.
    std::filesystem::create_directory("d.dbf");
    std::string before = read_file("t.dbf");
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(read_file("t.dbf"), before) << c.args;
    }
}

TEST_F(TrevikDbf, HelpOnEveryCommand) {
    for (const char* command : {"", "create ", "info ", "list ", "append "}) {
        // The blank that ends each command name separates it from --help and is also part of the
        // expected text, so the usage line must go on after the name.
        Outcome r = run(std::string(command) + "--help");
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("Usage: trevik-dbf ") + (*command ? command : "COMMAND"), 0), 0u) << r.out;
    }
    Outcome v = run("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("trevik-dbf ", 0), 0u) << v.out;
}

TEST_F(TrevikDbf, TablesInOtherFoldersWithDotsInTheirNames) {
    std::filesystem::create_directories("data.v2/sub");
    ASSERT_EQ(run("create data.v2/sub/t.dbf 'A,,C,3'").status, 0);
    ASSERT_EQ(run("append ./data.v2/sub/t.dbf A=abc").status, 0);
    EXPECT_TRUE(std::filesystem::exists("data.v2/sub/t.dbf"));
    // The missing extension is added to t, though the path already has a point in data.v2.
    EXPECT_EQ(run("list data.v2/sub/t").out, "1\t \tabc\n");
}

TEST_F(TrevikDbf, IndexesOrderScopeBackwardAndSeek) {
    ASSERT_EQ(run("create t 'NAME,,C,6;N,,N,3'").status, 0);
    // The * separates two indexes and their expressions in the same order: A is keyed by NAME, B
    // by N+NAME. Neither file exists yet, so the first append has to make both.
    const std::string ix = " --ntx 'A*B' --vi 'NAME*N+NAME'";
    // Gives an empty string when both indexes verify, otherwise what both runs printed, so that a
    // failed comparison shows the reason.
    auto both_sound = [&] {
        Outcome a = run("verify t A"), b = run("verify t B");
        return a.status == 0 && b.status == 0 ? std::string() : a.out + a.err + b.out + b.err;
    };
    for (const char* v : {"NAME=Oleg N=2", "NAME=Anna N=9", "NAME=Boris N=2", "NAME=Anna N=1"}) {
        ASSERT_EQ(run(std::string("append t ") + v + ix).status, 0);
        EXPECT_EQ(both_sound(), "") << v;
    }
    // Order 0 means record order, with no index leading; both indexes must take the new record all
    // the same.
    ASSERT_EQ(run("append t NAME=Zoya N=5" + ix + " --order 0").status, 0);  // still indexed
    EXPECT_EQ(both_sound(), "");
    // Keeps the record number of each listed line, the text before its first tab. It relies on
    // every line ending in a line break.
    auto numbers = [](const std::string& out) {
        std::string r;
        for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) r += out.substr(at, out.find('\t', at) - at) + " ";
        return r;
    };
    // The two Annas have equal keys in A and come in record order, 2 before 4; --backward below
    // turns them round as well.
    EXPECT_EQ(numbers(run("list t" + ix + " --order 1").out), "2 4 3 1 5 ");
    // B puts the number first: 1 Anna, 2 Boris, 2 Oleg, 5 Zoya, 9 Anna.
    EXPECT_EQ(numbers(run("list t" + ix).out), "4 3 1 5 2 ");  // the last index by default
    EXPECT_EQ(numbers(run("list t" + ix + " --order 0").out), "1 2 3 4 5 ");
    EXPECT_EQ(numbers(run("list t --ntx A --backward").out), "5 1 3 4 2 ");  // the file's own expression
    // The bounds are compared as beginnings of keys, so the upper bound B still lets Boris in; a
    // single value, as in the next line, serves as both bounds.
    EXPECT_EQ(numbers(run("list t --ntx A --scope A,B").out), "2 4 3 ");
    EXPECT_EQ(numbers(run("list t --ntx A --scope Bo --backward").out), "3 ");
    Outcome s = run("seek t --ntx A Bo");
    ASSERT_EQ(s.status, 0) << s.err;
    // The leading 1 says the key was found, by its beginning alone; the record number and the
    // record follow.
    EXPECT_EQ(s.out, "1\t3\t \tBoris \t  2\n");
    // No name starts with C, so the flag is 0 and the record is Oleg's, number 1.
    EXPECT_EQ(run("seek t --ntx A C").out.substr(0, 4), "0\t1\t");  // absent: the next key
    // One index is open, so there is no order 3, and the seek is refused rather than run on
    // another order.
    EXPECT_EQ(run("seek t --ntx A --order 3 C").status, 1);
}

}  // namespace
