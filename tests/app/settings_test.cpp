// Where the presets come from: $TREVIK_CONFIG, else ./trevik.ini, else the user's
// configuration folder; values are UTF-8 in the file and Windows-1251 in the boxes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings.h"
#include "support/test_support.h"

namespace {

// Runs load_presets and load_index_settings against real ini files and environment variables
// inside a temporary directory. The fixture saves and clears the variables that steer the search
// and points HOME into that directory, so settings of the machine running the tests cannot leak
// in. The tests then write files by relative name and set variables step by step, and the teardown
// puts the environment back.
class Settings : public InTempDir {
protected:
    void SetUp() override {
        // Must come first, because dir_ is needed for HOME below.
        InTempDir::SetUp();
        for (const char* name : {"TREVIK_CONFIG", "XDG_CONFIG_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            // The value is copied before the variable is removed, since the pointer from getenv
            // may not outlive a change of the environment. The flag keeps a variable that was
            // unset apart from one set to an empty text.
            saved_.push_back({name, v ? v : "", v != nullptr});
            unset_environment(name);
        }
        set_environment("HOME", (dir_ + "/home").c_str());
    }
    void TearDown() override {
        for (const Saved& s : saved_) {
            if (s.set) set_environment(s.name, s.value);
            else unset_environment(s.name);
        }
        InTempDir::TearDown();
    }
    static void make_ini(const std::string& path, const std::string& base) {
        write_file(path, "; presets\n[trevik]\nbase = " + base + "\nuid = demo//\n");
    }
    struct Saved {
        // Points at the string literals of SetUp, which live as long as the program.
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved_;
};

// Files are added from the lowest rank to the highest and none is removed, so each new expectation
// shows that the added place wins over those before it.
TEST_F(Settings, LooksInTheDocumentedOrder) {
    EXPECT_EQ(load_presets().base, "");  // nothing anywhere: empty presets
    std::filesystem::create_directory("home");
    std::filesystem::create_directory("home/.config");
    std::filesystem::create_directory("home/.config/trevik");
    make_ini("home/.config/trevik/trevik.ini", "from-home");
    EXPECT_EQ(load_presets().base, "from-home");
    std::filesystem::create_directory("xdg");
    std::filesystem::create_directory("xdg/trevik");
    make_ini("xdg/trevik/trevik.ini", "from-xdg");
    set_environment("XDG_CONFIG_HOME", (dir_ + "/xdg").c_str());
    EXPECT_EQ(load_presets().base, "from-xdg");
    make_ini("trevik.ini", "from-here");
    EXPECT_EQ(load_presets().base, "from-here");
    make_ini("chosen.ini", "chosen");
    set_environment("TREVIK_CONFIG", "chosen.ini");
    Presets p = load_presets();
    EXPECT_EQ(p.base, "chosen");
    EXPECT_EQ(p.uid, "demo//");
    // The trevik.ini files of the earlier steps still exist here, so an empty base shows that a
    // missing chosen file does not fall back to them.
    set_environment("TREVIK_CONFIG", "missing.ini");  // only there when it is set
    EXPECT_EQ(load_presets().base, "");
}

TEST_F(Settings, ValuesReachTheBoxesInWindows1251) {
    // The u8 prefix keeps these bytes in UTF-8 while the plain literals below become Windows-1251,
    // so the comparison covers the conversion.
    write_file("trevik.ini", reinterpret_cast<const char*>(u8"[trevik]\nbase = База.db\nuid = Пётр/\n"));
    Presets p = load_presets();
    EXPECT_EQ(p.base, "База.db");  // this file is compiled to Windows-1251
    EXPECT_EQ(p.uid, "Пётр/");
}

TEST_F(Settings, IndexSectionsListTheIndexesOfOneTable) {
    // The [trevik] section appears twice around the index sections: base comes from the first part
    // and uid from the second, so both must be read.
    write_file("trevik.ini", reinterpret_cast<const char*>(u8"[trevik]\nbase = a.db\n"
                                                            u8"[index.KLIENT]\nKLNAIM = NAIM\nKLSUM = @8SUMMA+NAIM\n"
                                                            u8"base = not-a-preset\n"
                                                            u8"[index.TOVAR]\nTVNAIM = NAIM\n"
                                                            u8"[trevik]\nuid = u//\n"));
    std::vector<IndexSpec> k = load_index_settings("klient  ");  // as typed: case and trailing blanks
    // ASSERT stops the test here, so a shorter list is not indexed past its end below.
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(k[0].file + "=" + k[0].expr, "KLNAIM=NAIM");
    EXPECT_EQ(k[1].file + "=" + k[1].expr, "KLSUM=@8SUMMA+NAIM");
    EXPECT_EQ(k[2].file, "base");  // in an index section every line names an index
    EXPECT_EQ(load_index_settings("TOVAR").size(), 1u);
    EXPECT_TRUE(load_index_settings("ARCHIVE").empty());
    Presets p = load_presets();
    EXPECT_EQ(p.base, "a.db");  // not taken from the index section
    EXPECT_EQ(p.uid, "u//");
}

}  // namespace
