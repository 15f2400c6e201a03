// The fixture of the door's unit tests: a fresh door context and screen, the
// fake clock, keyboard and line, and a scratch directory as the node's
// working directory.
#pragma once

#include "kestrel/doormdm/door_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrel {

// A flag as the number it holds, in a test's messages.
std::ostream& operator<<(std::ostream& out, Flag flag);

// A temporary directory, made the working directory for its lifetime.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

// Puts every piece of program state back to its start (library_reset) and
// installs the fake clock, keyboard and line.
void reset_door_state();

// The door's command line as a board passes it: "kestrel", then words.
void set_command_line(std::vector<std::string> words);

// Runs body and returns the exit status the door ended with through
// door_shutdown, or -1 when body returned without ending the door.
int run_door(const std::function<void()>& body);

// The visible text of a row of the local screen (80 glyph bytes).
std::string screen_row_text(int row);

class DoorTest : public ::testing::Test {
protected:
    void SetUp() override { reset_door_state(); }
    void TearDown() override;
    ScratchDir scratch;
};

} // namespace kestrel
