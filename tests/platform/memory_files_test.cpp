/*
 * Checks files served from memory under a name: they go through the same open, read and close
 * calls as disk files, hide a disk file of the same name and leave it untouched. A provided name
 * lasts until memory_files_reset.
 */
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "support/door_test.h"
#include "support/raised_error.h"

#include <filesystem>
#include <string>

using namespace kestrel;

namespace {

// Items, a line holding a NUL and a Ctrl-Z at the end: 16 bytes.
const std::string BYTES("one,\"two\"\r\nnul\0\x1A", 16);

using MemoryFilesTest = DoorTest;

TEST_F(MemoryFilesTest, AProvidedNameIsReadLikeADiskFileAndWinsOverOne)
{
    write_file("CHAIN.TXT", "from the disk\r\n");
    files_provide_memory("CHAIN.TXT", BYTES);
    EXPECT_EQ(file_length("CHAIN.TXT"), 16);

    const FileHandle items = file_open_read("CHAIN.TXT");
    EXPECT_EQ(file_read_item(items), "one");
    EXPECT_EQ(file_read_item(items), "two");
    // The NUL is kept as data, while the Ctrl-Z ends the text: the line is four bytes long and the
    // next read is past the end.
    EXPECT_EQ(file_read_line(items), std::string("nul\0", 4));
    EXPECT_TRUE(file_at_end(items));
    EXPECT_EQ(raised_error_number([&] { file_read_line(items); }), ERR_INPUT_PAST_END);
    file_close(items);

    // Records see every byte, the Ctrl-Z included; each open starts afresh.
    const FileHandle records = file_open_read("CHAIN.TXT");
    EXPECT_EQ(file_read_record(records, 16), BYTES);
    EXPECT_EQ(raised_error_number([&] { file_read_record(records, 1); }), ERR_INPUT_PAST_END);
    // The record handle is still open after the failed read, so this call has to close it for the
    // count to reach 0.
    files_close_all();
    EXPECT_EQ(files_open_count(), 0);
    EXPECT_EQ(read_file("CHAIN.TXT"), "from the disk\r\n");
}

TEST_F(MemoryFilesTest, OnlyTheExactNameIsFoundAndClearingForgetsIt)
{
    files_provide_memory("quotes.txt", "");
    // Length 0 means present but empty; -1 means not found.
    EXPECT_EQ(file_length("quotes.txt"), 0);
    EXPECT_EQ(file_length("QUOTES.TXT"), -1);
    EXPECT_EQ(raised_error_number([] { file_open_read("QUOTES.TXT"); }), ERR_FILE_NOT_FOUND);
    memory_files_reset();
    EXPECT_EQ(file_length("quotes.txt"), -1);
    EXPECT_EQ(raised_error_number([] { file_open_read("quotes.txt"); }), ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists("quotes.txt"));
}

} // namespace
