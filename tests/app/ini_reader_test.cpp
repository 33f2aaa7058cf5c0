// The rules trevik.ini is read by: each case is a file's text and the settings the
// handler is given, as "section|name|value" lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ini_reader.h"
#include "support/test_support.h"

namespace {

// The reader hands user back untouched, so it must point to a vector of strings, as both callers
// here pass. A setting with no section before it comes with an empty section, giving "|base|x".
// The 1 returned lets the reading go on.
int record(void* user, const char* section, const char* name, const char* value) {
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(section) + "|" + name + "|" + value);
    return 1;
}

// Settings stay in the order the handler got them, repeats included: "base = one" continued by "
// two" gives two entries for base, not one joined value.
std::vector<std::string> settings_of(const std::string& text) {
    std::vector<std::string> got;
    read_ini_text(text, record, &got);
    return got;
}

struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> settings;
};

TEST(IniReader, ReadsTheFormsOfTheFile) {
    const Case cases[] = {
        {"names and values lose their blanks; CR LF ends a line", "[trevik]\r\n  base =  a.db \r\nuid=u//\r\n",
         {"trevik|base|a.db", "trevik|uid|u//"}},
        {"a byte-order mark is not part of the first line", "\xEF\xBB\xBF" "base = x\n", {"|base|x"}},
        {"comments: ; and # at the start, ; after a blank", "; a\n# b\nbase = x ; note\nuid = a;b\n",
         {"|base|x", "|uid|a;b"}},
        {"':' divides too, the first divider wins", "base: a=b\nuid = c:d\n", {"|base|a=b", "|uid|c:d"}},
        {"an indented line continues the setting before it", "base = one\n  two\nuid = u\n",
         {"|base|one", "|base|two", "|uid|u"}},
        {"a section ends the setting a line could continue", "base = one\n[s]\n  two\n", {"|base|one"}},
        {"the section is the text between the brackets", "[index.KLIENT ]\nK = NAIM\n", {"index.KLIENT |K|NAIM"}},
        {"lines of no form and an unclosed section are passed over", "junk\n[open\nbase = x\n", {"|base|x"}},
        {"no line feed at the end", "base = x", {"|base|x"}},
        {"a long line is one setting", "base = " + std::string(300, 'x') + "\n", {"|base|" + std::string(300, 'x')}},
    };
    // Whole lists are compared, so an extra, missing or reordered setting fails the case too.
    for (const Case& c : cases) EXPECT_EQ(settings_of(c.text), c.settings) << c.what;
}

// The name is stored before the 0 that ends the reading, so the setting that stops it is still
// seen: "a" is kept, "b" never arrives.
int stop_at_first(void* user, const char*, const char* name, const char*) {
    static_cast<std::vector<std::string>*>(user)->push_back(name);
    return 0;
}

TEST(IniReader, StopsWhenTheHandlerSaysAndTellsAFileItCannotRead) {
    std::vector<std::string> got;
    read_ini_text("a = 1\nb = 2\n", stop_at_first, &got);
    EXPECT_EQ(got, std::vector<std::string>{"a"});
    // Without this, "a" from the stopped reading would fail the check that an unreadable file
    // gives no settings.
    got.clear();
    EXPECT_FALSE(read_ini_file("no-such-folder/trevik.ini", record, &got));
    EXPECT_TRUE(got.empty());
}

}  // namespace
