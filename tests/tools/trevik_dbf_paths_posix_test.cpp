// A shape of names only Linux makes here (see dbf_paths.h): a folder reached through a
// symbolic link, which Wine cannot make.

#include <filesystem>

#include "dbf_paths.h"
#include "support/test_support.h"

namespace {

TEST_F(TrevikDbfPaths, ALinkedFolderIsUsedAsTheFolderItLeadsTo) {
    std::filesystem::create_directories("real.d");
    std::filesystem::create_directory_symlink("real.d", "link.d");
    every_command_uses_its_file({"a folder reached through a link", ".", "link.d", "real.d"});
}

}  // namespace
