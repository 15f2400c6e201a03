// cmake --install puts every file where the man page says it is.
#include "support/door_process.h"
#include "support/door_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

using namespace kestrel;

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

// cmake --install of the build into a scratch stage under /opt/kestrel, as
// make install DESTDIR=... PREFIX=/opt/kestrel does; the prefix in the stage.
fs::path install_into(const ScratchDir& stage)
{
    const fs::path build = KESTREL_BUILD_DIR;
    const std::string command = "DESTDIR='" + stage.path().string() + "' cmake --install '" +
                                build.string() + "' --prefix /opt/kestrel >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return stage.path() / "opt" / "kestrel";
}

// A gzip file's contents, through gzip itself.
std::string gunzipped(const fs::path& path)
{
    std::string text;
    if (FILE* pipe = popen(("gzip -dc '" + path.string() + "'").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, count);
        pclose(pipe);
    }
    return text;
}

TEST(InstallTest, PutsTheFilesWhereTheManPageSays)
{
    const std::vector<std::string> listed = installed_paths_in_man_page();
    ASSERT_EQ(
        listed,
        (std::vector<std::string>{
            "bin/kestrel", "share/man/man1/kestrel.1.gz", "share/doc/kestrel/sysop-guide.md",
            "share/doc/kestrel/examples/quotes.txt", "share/doc/kestrel/examples/node",
            "bin/kestrel-serve", "share/man/man1/kestrel-serve.1.gz",
            "share/doc/kestrel/examples/serve.toml", "lib/systemd/system/kestrel-serve.service",
            "share/doc/kestrel/copyright", "share/doc/kestrel/changelog.gz"}));
    ScratchDir stage;
    const fs::path prefix = install_into(stage);
    for (const std::string& path : listed)
        EXPECT_TRUE(fs::exists(prefix / path)) << path;
    struct stat status {};
    ASSERT_EQ(stat((prefix / "bin" / "kestrel").c_str(), &status), 0);
    EXPECT_NE(status.st_mode & S_IXUSR, 0u);
    const fs::path sample = fs::path(KESTREL_SOURCE_DIR) / "examples" / "node";
    const fs::path examples = prefix / "share" / "doc" / "kestrel" / "examples";
    for (const auto& [installed, source] :
         {std::pair{"quotes.txt", "quotes.txt"}, std::pair{"node/CHAIN.TXT", "CHAIN.TXT"},
          std::pair{"node/quotes.txt", "quotes.txt"},
          std::pair{"node/data/NETWORKS.DAT", "data/NETWORKS.DAT"}})
        EXPECT_EQ(read_file(examples / installed), read_file(sample / source)) << installed;

    // The page installed is the page in the tree with the project's version
    // filled in; the changelog's latest entry is that version.
    const std::string page = gunzipped(prefix / "share/man/man1/kestrel.1.gz");
    EXPECT_EQ(page.substr(0, page.find('\n')),
              std::string(".TH KESTREL 1 \"December 2026\" \"KESTREL ") + KESTREL_VERSION +
                  "\" \"User Commands\"");
    EXPECT_EQ(page.find('@'), std::string::npos);
    EXPECT_EQ(gunzipped(prefix / "share/doc/kestrel/changelog.gz")
                  .rfind(std::string("kestrel (") + KESTREL_VERSION + ")", 0),
              0u);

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

// Beside the library, the door author's guide and the example doors with the
// sample node they run on, as they are in the tree.
TEST(InstallTest, TheGuideAndTheExampleDoorsAreInstalledWithTheLibrary)
{
    ScratchDir stage;
    const fs::path doc = install_into(stage) / "share/doc/kestrel";
    const fs::path source = KESTREL_SOURCE_DIR;
    for (const auto& [installed, tree] :
         {std::pair{"door-authors.md", "docs/door-authors.md"},
          std::pair{"examples/hello_door.cpp", "examples/hello_door.cpp"},
          std::pair{"examples/oneliners.cpp", "examples/oneliners.cpp"},
          std::pair{"examples/welcome.ans", "examples/welcome.ans"},
          std::pair{"examples/node/CHAIN.TXT", "examples/node/CHAIN.TXT"}}) {
        ASSERT_TRUE(fs::is_regular_file(doc / installed)) << installed;
        EXPECT_EQ(read_file(doc / installed), read_file(source / tree)) << installed;
    }
}

// The README's recipe: the installed door on a copy of the installed sample
// node, locally on the sysop's terminal, shows the whole page.
TEST(InstallTest, TheInstalledDoorRunsOnTheInstalledSampleNode)
{
    ScratchDir stage;
    const fs::path prefix = install_into(stage);
    ScratchDir scratch;
    const fs::path node = scratch.path() / "node";
    fs::copy(prefix / "share/doc/kestrel/examples/node", node, fs::copy_options::recursive);
    DoorRunOptions options;
    options.binary = prefix / "bin" / "kestrel";
    options.node_directory = node;
    options.line_variable.clear();
    DoorProcess door(options);
    EXPECT_EQ(door.wait_exit_pressing_console_key(" "), 0) << door.output();
    const std::string page = read_snapshot(door.snapshot_path()).screen_text("\n");
    for (const std::string shown :
         {"NIGHTHAWK", "Kestrel's Nest BBS", "WWIVnet", "Kestrel Relay", "KESTREL 3.00 Node (001)"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
    EXPECT_FALSE(fs::exists(node / "DEBUG.MUL")) << read_file(node / "DEBUG.MUL");
}

} // namespace
