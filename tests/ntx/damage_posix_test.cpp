// A page write a full disk refuses, made by the file-size limit, which only Linux has.

#include <signal.h>
#include <sys/resource.h>

#include "damage_fixture.h"

namespace {

TEST_F(Damage, FailedPageWriteIsReportedAndRebuiltAtTheNextOpen) {
    ASSERT_NE(Dbfuse("T", "K", "LONG", 0), nullptr);
    // The index may not grow: the first split's new page cannot be written.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = read_file("K.ntx").size();
    ASSERT_GT(limit.rlim_cur, read_file("T.dbf").size() + 20 * 196);
    setrlimit(RLIMIT_FSIZE, &limit);
    int appended = 0;
    while (!reported("Ikey_add - Ошибка записи узла...") && appended < 20) {
        append_row({extra_key_});
        ++appended;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_TRUE(reported("Ikey_add - Ошибка записи узла...")) << log_.summary();
    Dbf_close(nullptr);
    log_.clear();
    expect_sound_after_open(appended);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

}  // namespace
