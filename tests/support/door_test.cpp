/*
 * Gives each unit test a known start and lets it see how the door ended. SetUp resets the library
 * before the fakes go in, and TearDown closes files while the scratch directory still exists,
 * since that member is destroyed later. Through run_door a test outlives the door's end and can
 * then check the screen or files.
 */
#include "support/door_test.h"

#include "kestrel/doormdm/internal/library_reset.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/screen.h"
#include "support/fakes.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

namespace kestrel {

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path())
{
    // mkdtemp replaces the X's in place, so the template has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir()
{
    // The directory is left before it is removed, and the error_code overloads keep a failure from
    // throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::ostream& operator<<(std::ostream& out, Flag flag)
{
    return out << flag.value();
}

void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void set_command_line(std::vector<std::string> words)
{
    std::vector<char*> argv = {const_cast<char*>("kestrel")};
    for (std::string& word : words)
        argv.push_back(word.data());
    process_set_arguments(static_cast<int>(argv.size()), argv.data());
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void reset_door_state()
{
    library_reset();
    fake_clock_install();
    fake_keyboard_install();
    scripted_line_install();
}

int run_door(const std::function<void()>& body)
{
    try {
        body();
    } catch (const DoorEnd& end) {
        return end.exit_status;
    }
    return -1;
}

std::string screen_row_text(int row)
{
    std::string text;
    // Columns count from 1, and trailing blanks stay, so expected text must be padded.
    for (int column = 1; column <= SCREEN_COLUMNS; ++column)
        text.push_back(static_cast<char>(screen_cell(row, column).glyph));
    return text;
}

void DoorTest::TearDown()
{
    files_close_all();
}

} // namespace kestrel
