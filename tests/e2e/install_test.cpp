// cmake --install puts every file where the man page says it is.
#include "support/door_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The paths the man page lists as installed: the ".B" lines of the FILES
// entries after "Installed,".
std::vector<std::string> installed_paths_in_man_page()
{
    std::ifstream page(fs::path(KESTREL_SOURCE_DIR) / "docs" / "kestrel.1");
    std::vector<std::string> paths;
    bool in_installed = false;
    std::string previous;
    for (std::string line; std::getline(page, line); previous = line) {
        if (line.rfind("Installed,", 0) == 0)
            in_installed = true;
        else if (line.rfind(".SH", 0) == 0)
            in_installed = false;
        else if (in_installed && previous == ".TP" && line.rfind(".B ", 0) == 0)
            paths.push_back(line.substr(3));
    }
    return paths;
}

TEST(InstallTest, PutsTheFilesWhereTheManPageSays)
{
    const std::vector<std::string> listed = installed_paths_in_man_page();
    ASSERT_EQ(listed, (std::vector<std::string>{"bin/kestrel", "share/man/man1/kestrel.1",
                                                "share/kestrel/quotes.txt",
                                                "share/doc/kestrel/sysop-guide.md"}));
    ScratchDir stage;
    const fs::path build = fs::path(KESTREL_BINARY).parent_path().parent_path();
    const std::string command = "DESTDIR='" + stage.path().string() + "' cmake --install '" +
                                build.string() + "' --prefix /opt/kestrel >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const fs::path prefix = stage.path() / "opt" / "kestrel";
    for (const std::string& path : listed)
        EXPECT_TRUE(fs::is_regular_file(prefix / path)) << path;
    struct stat status {};
    ASSERT_EQ(stat((prefix / "bin" / "kestrel").c_str(), &status), 0);
    EXPECT_NE(status.st_mode & S_IXUSR, 0u);
    EXPECT_EQ(read_file(prefix / "share" / "kestrel" / "quotes.txt"),
              read_file(fs::path(KESTREL_SOURCE_DIR) / "examples" / "node" / "quotes.txt"));

    // Beside the door, the library for other doors; its pkg-config and CMake
    // files find the prefix from where they lie, so they name no prefix.
    const fs::path lib = KESTREL_INSTALL_LIBDIR;
    for (const fs::path& path :
         {fs::path("include/kestrel/door.h"), fs::path("include/kestrel/doormdm/door_context.h"),
          lib / "libkestrel_doormdm.a", lib / "libkestrel_veldcom.a",
          lib / "libkestrel_door_context.a", lib / "libkestrel_serial.a",
          lib / "libkestrel_platform.a", lib / "pkgconfig/kestrel.pc",
          lib / "cmake/Kestrel/KestrelConfig.cmake"})
        EXPECT_TRUE(fs::is_regular_file(prefix / path)) << path;
    for (const fs::path& path :
         {lib / "pkgconfig/kestrel.pc", lib / "cmake/Kestrel/KestrelConfig.cmake"})
        EXPECT_EQ(read_file(prefix / path).find("/opt/kestrel"), std::string::npos) << path;
}

} // namespace
