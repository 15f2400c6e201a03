#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/screen.h"
#include "support/door_test.h"
#include "support/raised_error.h"
#include "kestrel/veldcom/file_services.h"

#include <filesystem>
#include <limits>
#include <vector>

using namespace kestrel;

namespace {

using FileServicesTest = DoorTest;

TEST_F(FileServicesTest, OnlyAFileHoldingABytesExistsAndTheTestChangesNothing)
{
    write_file("EMPTY.TXT", "");
    write_file("one.txt", "1");
    EXPECT_EQ(file_exists("MISSING.TXT"), 0);
    EXPECT_FALSE(std::filesystem::exists("MISSING.TXT"));
    EXPECT_EQ(file_exists("EMPTY.TXT"), 0);
    EXPECT_TRUE(std::filesystem::exists("EMPTY.TXT"));
    EXPECT_EQ(file_exists("ONE.TXT"), -1);
    EXPECT_EQ(file_exists("one.txt"), -1);
    EXPECT_EQ(read_file("one.txt"), "1");
}

TEST_F(FileServicesTest, DeleteLeavesNoSuchFileAndMindsNoMissingOne)
{
    write_file("CHAIN.TXT", "x");
    write_file("chain.002", "y");
    delete_file("CHAIN.TXT");
    delete_file("CHAIN.002");
    delete_file("NEVER.TXT");
    EXPECT_FALSE(std::filesystem::exists("CHAIN.TXT"));
    EXPECT_FALSE(std::filesystem::exists("chain.002"));

    std::filesystem::create_directory("DIR.TXT");
    EXPECT_NE(raised_error_number([] { delete_file("DIR.TXT"); }), 0);
}

TEST_F(FileServicesTest, NumberTextsDropTheSignPosition)
{
    const std::vector<std::pair<std::int16_t, std::string>> shorts = {
        {42, "42"}, {7, "7"}, {0, "0"}, {-7, "7"}, {32767, "32767"}, {-32768, "32768"}};
    for (const auto& [value, text] : shorts)
        EXPECT_EQ(int_text(value), text) << value;
    const std::vector<std::pair<std::int32_t, std::string>> longs = {
        {0, "0"},
        {38400, "38400"},
        {-1, "1"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "2147483648"}};
    for (const auto& [value, text] : longs)
        EXPECT_EQ(long_text(value), text) << value;
    EXPECT_EQ(signed_number_text(53), " 53");
    EXPECT_EQ(signed_number_text(-53), "-53");
}

TEST_F(FileServicesTest, NewlinesGiveAtLeastOneLineEnd)
{
    door.local_mode = FLAG_ON;
    door.direct_local_output = FLAG_ON;
    const std::vector<std::pair<std::int16_t, int>> cases = {{0, 1}, {1, 1}, {-5, 1}, {3, 3}};
    for (const auto& [count, line_ends] : cases) {
        screen_reset();
        door_newlines(count);
        EXPECT_EQ(screen_cursor_row(), 1 + line_ends) << count;
        EXPECT_EQ(screen_cursor_column(), 1);
    }
}

} // namespace
