// The sort's file in a folder that is gone, as only Linux makes the case: the test removes
// its own current folder, which Windows refuses while a process stands in it.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ntx/ntx.h"
#include "ntx_fixture.h"

namespace {

using SortTest = NtxTest;

const long classic_budget = 10240;

TEST_F(SortTest, TemporaryFileThatCannotBeCreated) {
    Sort_budget = classic_budget;
    // A folder that is gone takes no new file, whatever its name.
    char here[4096];
    ASSERT_NE(nullptr, ::getcwd(here, sizeof here));
    ASSERT_EQ(0, ::mkdir("gone", 0755));
    ASSERT_EQ(0, ::chdir("gone"));
    ASSERT_EQ(0, ::rmdir((std::string(here) + "/gone").c_str()));
    Sort_ctl* ctl = nullptr;
    const int started = Sort_init(&ctl, 5000, 10);
    ASSERT_EQ(0, ::chdir(here));
    EXPECT_EQ(-1, started);
    EXPECT_STREQ("", ctl->path);
    ASSERT_EQ(1u, log_.reports().size());
    EXPECT_EQ("Sort_init: Ошибка создания файла !", log_.reports()[0].text);
    EXPECT_EQ(7, log_.reports()[0].code);
    ASSERT_NE(nullptr, ctl);
    Sort_end(&ctl);
    EXPECT_EQ(nullptr, ctl);
}

}  // namespace
