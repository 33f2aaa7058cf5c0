// The index builds only Linux can make here: builds a full disk stops, made by the
// file-size limit.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dbf/dbf.h"
#include "ntx/ntx.h"
#include "ntx/page.h"
#include "ntx_fixture.h"
#include "support/file_size_limit.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

namespace {

using ReindexTest = NtxTest;

// A build stopped by the file-size limit, while the sort writes its file and while the tree
// goes out: one report with the system's reason, no sort file, nothing opened, and an index
// file no open takes as current, so that the next open with room rebuilds it soundly.
TEST_F(ReindexTest, WriteFailuresAreReportedOnceAndTheIndexIsRebuiltAtItsNextOpen) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 3000; ++i) {
        char name[16], city[16];
        std::snprintf(name, sizeof name, "N%05d", (i * 7919) % 3000);
        std::snprintf(city, sizeof city, "C%05d", i);
        rows.push_back({name, city});
    }
    make_table("T", "NAME,,C,10;CITY,,C,10;", rows);
    const char* const sort_fault = "sort_flush - Ошибка записи во временный файл сортировки...";
    const char* const page_fault = "Reindex - Ошибка записи в индексный файл...";
    const struct {
        const char* what;
        long budget;           // 10240: the 3,000 items of 14 bytes go through the sort file
        bool stale_file;       // an index of another expression is there (Ntxuse rebuilds it in place)
        bool through_ntxuse;   // the build is the one Ntxuse starts, else Reindex itself
        const char* text;
    } cases[] = {
        {"the sort writes its file", 10240, false, false, sort_fault},
        {"the sort writes its file, an old index there", 10240, true, false, sort_fault},
        {"the build writes its pages", Sort_budget, false, false, page_fault},
        {"the open builds a missing index", Sort_budget, false, true, page_fault},
        {"the open rebuilds a stale index, its sort in the file", 10240, true, true, sort_fault},
        {"the open rebuilds a stale index", Sort_budget, true, true, page_fault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        use_table("T");
        os_remove("K.ntx");
        if (c.stale_file) {
            ASSERT_EQ(0, Reindex("CITY", "K", 100, -1));
        }
        Sort_budget = c.budget;
        log_.clear();
        {
            FileSizeLimit limit(20000);  // past the table's header, short of the sort file and the index
            if (c.through_ntxuse) {
                EXPECT_EQ(nullptr, Ntxuse("K", "NAME"));
                EXPECT_EQ(nullptr, Cur_obl->ntx_head) << "nothing opened";
            } else {
                EXPECT_EQ(-1, Reindex("NAME", "K", 100, -1));
            }
        }
        ASSERT_EQ(1u, log_.reports().size()) << log_.summary();
        EXPECT_EQ(c.text, log_.reports()[0].text);
        EXPECT_EQ(3, log_.reports()[0].code);
        EXPECT_EQ(std::strerror(EFBIG), log_.reports()[0].reason);
        EXPECT_TRUE(sort_files_left().empty());
        if (exists("K.ntx")) {
            Ntx_file f("K.ntx");
            if (f.bytes.size() >= 1024) {
                EXPECT_EQ(std::string(7, '\0'), f.bytes.substr(NTX_STAMP, 7)) << "never current";
            }
        }

        log_.clear();
        ASSERT_NE(nullptr, Ntxuse("K", "NAME"));
        EXPECT_EQ(0, ntxclose("K"));
        EXPECT_EQ("", verify_fault("K.ntx"));
        EXPECT_EQ(3000u, Ntx_file("K.ntx").entries().size());
        Dbf_close(nullptr);
    }
}

}  // namespace
