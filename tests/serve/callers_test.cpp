// The caller's name as a drop file gets it, and user numbers that stay.
#include "serve/callers.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kestrel {
namespace {

using kestrel::PrintTo;

struct NameCase {
    std::string name;
    std::string raw;
    std::string clean;
};

// Slashes, control bytes and bytes above 127 are dropped, then dots at the front:
// "../../etc/passwd" gives "etcpasswd", while the dot inside "boot.ini" stays. CutAtABlank is cut
// to 30 characters first and then loses the blank at its end, leaving 29. The HighBytes literal is
// split because an e straight after \xB6 would be read as another hex digit.
const NameCase NAMES[] = {
    {"Plain", "Zo Ravensworth", "Zo Ravensworth"},
    {"PathUpward", "../../etc/passwd", "etcpasswd"},
    {"Backslashes", "..\\..\\boot.ini", "boot.ini"},
    {"ControlsAndEscapes", "Zo\x1b[2J\r\nX\x7f", "Zo[2JX"},
    {"HighBytes",
     "Z\xC3\xB6"
     "e",
     "Ze"},
    {"Blanks", "   Zo    Ravens  ", "Zo Ravens"},
    {"OnlyDots", "....", ""},
    {"TooLong", std::string(40, 'a'), std::string(30, 'a')},
    {"CutAtABlank", std::string(29, 'a') + " b", std::string(29, 'a')},
};

class CallerNames : public testing::TestWithParam<NameCase> {};

TEST_P(CallerNames, Cleaned)
{
    EXPECT_EQ(clean_caller_name(GetParam().raw), GetParam().clean);
}

INSTANTIATE_TEST_SUITE_P(Each, CallerNames, testing::ValuesIn(NAMES), CaseName());

TEST(UserNumbers, StablePerBoardAndName)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's file.
    const fs::path folder = fs::temp_directory_path() / ("serve-users-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string file = (folder / "users").string();
    EXPECT_EQ(user_number(file, "wwiv", "Zo"), 1);
    EXPECT_EQ(user_number(file, "wwiv", "Mara"), 2);
    // Each board counts from 1 by itself.
    EXPECT_EQ(user_number(file, "sbbs", "Mara"), 1);
    // Case is ignored, so this finds Zo and adds no line below.
    EXPECT_EQ(user_number(file, "wwiv", "ZO"), 1);
    EXPECT_EQ(user_number(file, "wwiv", "Zoe"), 3);
    std::ifstream text(file);
    std::stringstream lines;
    lines << text.rdbuf();
    EXPECT_EQ(lines.str(), "wwiv\t1\tZo\nwwiv\t2\tMara\nsbbs\t1\tMara\nwwiv\t3\tZoe\n");
    fs::create_directory(folder / "dir");
    EXPECT_THROW(user_number((folder / "dir").string(), "wwiv", "Zo"), std::runtime_error);
    // The link leads to a valid file that has Zo in it, so only its being a link can cause the
    // refusal.
    fs::create_symlink(file, folder / "link");
    EXPECT_THROW(user_number((folder / "link").string(), "wwiv", "Zo"), std::runtime_error);
    fs::remove_all(folder);
}

} // namespace
} // namespace kestrel
