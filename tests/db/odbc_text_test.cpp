// UTF-16 conversions, connection-string values and password scrubbing at the ODBC edge.

#include "db/odbc_text.h"
#include "toolkit/codepage.h"

#include <gtest/gtest.h>

using db::odbc::connection_value;
using db::odbc::scrub_secret;
using db::odbc::utf16_from_utf8;
using db::odbc::utf8_from_utf16;

// Whole strings are checked both ways, broken ones in one direction only, since a '?' cannot turn
// back into the unit or byte it replaced.
TEST(OdbcText, Utf16RoundTripsAndBrokenUnitsBecomeQuestionMarks) {
    struct Case { std::u16string units; std::string utf8; const char* why; };
    // Lengths differ between the forms: the four Cyrillic units become eight bytes, the emoji's
    // two units become four.
    const Case cases[] = {
        {u"abc", "abc", "ASCII"},
        {u"\u041F\u0451\u0442\u0440", "\xD0\x9F\xD1\x91\xD1\x82\xD1\x80", "Cyrillic, two bytes each"},
        {u"\u20AC", "\xE2\x82\xAC", "three-byte character"},
        {u"\U0001F600", "\xF0\x9F\x98\x80", "surrogate pair is one character"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_from_utf16(c.units), c.utf8) << c.why;
        EXPECT_EQ(utf16_from_utf8(c.utf8), c.units) << c.why;
    }
    EXPECT_EQ(utf8_from_utf16(std::u16string{u'a', char16_t(0xD83D)}), "a?") << "high surrogate at the end";
    EXPECT_EQ(utf8_from_utf16(std::u16string{char16_t(0xDE00), u'b'}), "?b") << "lone low surrogate";
    // The literal is split because a hex escape takes in every hex digit after it, and 'b' is one.
    EXPECT_EQ(utf16_from_utf8("a\xFF" "b"), u"a?b") << "a byte that starts no UTF-8 sequence";
    // 0xD0 announces a second byte that never comes; the lead byte alone still gives one '?'.
    EXPECT_EQ(utf16_from_utf8("\xD0"), u"?") << "sequence cut short";
}

TEST(OdbcText, ConnectionValuesAreBracedOnlyWhenTheyWouldBreakTheString) {
    EXPECT_EQ(connection_value("scott"), "scott");
    // Neither '=' nor a blank ends a value, so no braces are needed.
    EXPECT_EQ(connection_value("a=b c"), "a=b c");
    EXPECT_EQ(connection_value("a;b"), "{a;b}");
    // A leading '{' would itself open a braced value. Inside braces only '}' is doubled, so the
    // '{' stays single.
    EXPECT_EQ(connection_value("{x"), "{{x}");
    EXPECT_EQ(connection_value("x}y"), "{x}}y}");
}

TEST(OdbcText, ScrubbingLeavesNoTraceOfThePassword) {
    struct Case { std::string text; std::string secret; std::string expected; const char* why; };
    // In the braced row the password's '}' stands doubled, so a plain search for a;b}c would miss
    // it; the PWD key gives it away. In "aa*" the first replacement gives "a***", which holds "a*"
    // again, and the second gives "*****".
    const Case cases[] = {
        {"login failed for user \"tiger\"", "tiger", "login failed for user \"***\"", "echoed as a name"},
        {"DSN=ora;UID=scott;PWD=tiger;X=1", "tiger", "DSN=ora;UID=scott;PWD=***;X=1", "echoed string"},
        {"dsn=ora;pwd={a;b}}c};x=1", "a;b}c", "dsn=ora;pwd=***;x=1", "braced value, any case"},
        {"PWD=other", "tiger", "PWD=***", "a PWD value that is not the password"},
        {"uid=PWD=; note", "", "uid=PWD=***; note", "key after '='"},
        {"MYPWD=keep", "", "MYPWD=keep", "only the PWD key itself"},
        {"aaaa", "aa", "******", "overlapping occurrences"},
        {"aa*", "a*", "*****", "a mark joining its neighbour into a new occurrence"},
        {"x**y", "*", "xy", "a password of marks is removed, not marked"},
        {"no secret here", "", "no secret here", "empty password"},
    };
    for (const Case& c : cases) {
        std::string scrubbed = scrub_secret(c.text, c.secret);
        EXPECT_EQ(scrubbed, c.expected) << c.why;
        // An empty string is found at position 0 of every text, so the check has meaning only for
        // a real password.
        if (!c.secret.empty()) {
            EXPECT_EQ(scrubbed.find(c.secret), std::string::npos) << c.why;
        }
    }
}

// The one pass from a driver's units into a field gives what the two steps through UTF-8
// give, byte for byte and count for count: Cyrillic, a character only CP866 has (√), a
// look-alike (Ә, é), one with neither (€, an emoji as a pair), unpaired surrogates, a NUL
// inside, and values cut at the field's room with and without more than blanks left.
TEST(OdbcText, AFieldFromUtf16IsTheFieldFromItsUtf8) {
    struct Case { std::u16string units; size_t room; };
    // The last two rows set a surrogate pair at the edge of the room: with room 3, the third unit
    // of the first is only half a character.
    const Case cases[] = {
        {u"", 5},
        {u"Петров Ёж", 20},
        {u"\u221A x \u04D8\u00E9 \u20AC \U0001F600", 20},
        {std::u16string{u'a', char16_t(0xD83D)}, 5},
        {std::u16string{char16_t(0xDE00), u'b', char16_t(0xD83D), u'c'}, 5},
        {std::u16string{u'a', u'б', 0, u'в'}, 5},
        {u"abcdef", 3},
        {u"abc   ", 3},
        {u"абв  г", 3},
        {u"ab\U0001F600cd", 3},
        {u"ab\U0001F600", 2},
    };
    for (const Case& c : cases) {
        std::string utf8 = utf8_from_utf16(c.units);
        // The different fill letters make a byte that neither call wrote show up as a difference.
        // The comparison takes one byte past the written text, hence the extra place.
        std::string a(c.room + 1, 'x'), b(c.room + 1, 'y');
        // The length is passed along, so a NUL inside the value does not end it.
        FieldText one = cp866_field_from_utf16(c.units.data(), c.units.size(), a.data(), c.room);
        FieldText two = cp866_field_from_utf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), b.data(),
                                              c.room);
        std::string shown = utf8 + " in " + std::to_string(c.room);
        EXPECT_EQ(a.substr(0, one.written + 1), b.substr(0, two.written + 1)) << shown;
        EXPECT_EQ(one.written, two.written) << shown;
        EXPECT_EQ(one.cut, two.cut) << shown;
        EXPECT_EQ(one.nul, two.nul) << shown;
        EXPECT_EQ(one.stand_ins, two.stand_ins) << shown;
        EXPECT_EQ(one.lost, two.lost) << shown;
    }
}
