/*
 * Checks file_exists and delete_file against real files in the test's directory, comparing their
 * answers with what std::filesystem sees. Both find a name whatever its case.
 */
#include "kestrel/platform/failures.h"
#include "kestrel/veldcom/file_services.h"
#include "support/door_test.h"
#include "support/raised_error.h"

#include <filesystem>

using namespace kestrel;

namespace {

using FileServicesTest = DoorTest;

// The answers are 0 and -1, not 0 and 1. An empty file counts as absent, yet asking must neither
// create a missing file nor remove an empty one.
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

    // Only a missing name is forgiven. A directory under the name raises an error.
    std::filesystem::create_directory("DIR.TXT");
    EXPECT_NE(raised_error_number([] { delete_file("DIR.TXT"); }), 0);
}

} // namespace
