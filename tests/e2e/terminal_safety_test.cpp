// Texts from outside holding escape sequences: a caller's handle, the
// board's name, a network's name and a quote. The caller receives them as
// every text of the door, unchanged but for colour codes; the sysop's
// terminal shows them as the local screen's glyphs and is driven by nothing
// but the mirror's own sequences.
#include "support/board_node.h"
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/stats_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrel;

namespace {

// Clear the screen, set the window title (OSC ... BEL).
const std::string HANDLE = "\x1b[2J\x1b]0;owned\x07";
// Ask the terminal to answer with its cursor place (it would type into the
// sysop's keyboard), then reset it.
const std::string BOARD = "\x1b[6n\x1b"
                          "cBoard";
// Switch to the alternate screen: 8 of the 15 name bytes.
const std::string NETWORK = "\x1b[?1049h";
// Move the cursor and reset the colours.
const std::string QUOTE = "\x1b[5;5HQuote\x1b[0m";

const std::string VALUE_COLOUR = "\x1b[0;1;33;40m";   // colour code 2
const std::string NETWORK_COLOUR = "\x1b[0;1;32;40m"; // colour code 9

// The mirror drives its terminal with cursor places, colours, the erase of
// the whole screen and the cursor's visibility, and nothing else: every ESC
// must start ESC [ parameters and one of those final letters.
std::string first_foreign_sequence(const std::string& console_bytes)
{
    for (std::size_t at = console_bytes.find('\x1b'); at != std::string::npos;
         at = console_bytes.find('\x1b', at + 1)) {
        std::size_t end = at + 1;
        if (end < console_bytes.size() && console_bytes[end] == '[') {
            end = console_bytes.find_first_not_of("0123456789;?", end + 1);
            if (end != std::string::npos &&
                std::string("HmJhl").find(console_bytes[end]) != std::string::npos)
                continue;
        }
        return console_bytes.substr(at, 16);
    }
    return "";
}

// The rainbow gives every byte of the quote its own colour, the ESC too: the
// line's 33rd character (the quote's first, behind 32 blanks) in colour 13.
std::string rainbow_quote()
{
    const std::vector<std::string> colours_9_to_15 = {
        "\x1b[0;1;34;40m", "\x1b[0;1;32;40m", "\x1b[0;1;36;40m", "\x1b[0;1;31;40m",
        "\x1b[0;1;35;40m", "\x1b[0;1;33;40m", "\x1b[0;1;37;40m"};
    constexpr std::size_t INDENT = 32;
    std::string coloured;
    for (std::size_t i = 0; i < QUOTE.size(); ++i)
        coloured += colours_9_to_15[(1 + INDENT + i) % 7] + QUOTE[i];
    return coloured;
}

// The ESC byte's glyph.
const std::string LEFT_ARROW = "\xe2\x86\x90";

class TerminalSafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_sample_node(scratch.path());
        std::vector<std::string> lines = sample_chain_lines();
        lines[1] = HANDLE;
        lines[21] = BOARD;
        write_file(scratch.path() / "CHAIN.TXT", crlf_lines(lines));
        write_file(scratch.path() / "data/NETWORKS.DAT", network_record(NETWORK, 1234));
        write_file(scratch.path() / "quotes.txt", QUOTE + "\r\n");
    }

    ScratchDir scratch;
};

TEST_F(TerminalSafetyTest, TheCallerGetsTheBytesAndTheSysopTheGlyphs)
{
    DoorRunOptions options;
    options.binary = KESTREL_BINARY;
    options.node_directory = scratch.path();
    DoorProcess door(options);
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.output();
    door.send_caller("x");
    ASSERT_EQ(door.wait_exit(), 0) << door.output();

    const std::string& caller = door.caller_received();
    EXPECT_NE(caller.find(VALUE_COLOUR + " " + HANDLE + " "), std::string::npos);
    EXPECT_NE(caller.find(VALUE_COLOUR + " " + BOARD + "\x1b[0;1;36;40m And your Sysop is"),
              std::string::npos);
    EXPECT_NE(caller.find(NETWORK_COLOUR + NETWORK + std::string(7, ' ') + VALUE_COLOUR + " @1234"),
              std::string::npos);
    EXPECT_NE(caller.find(rainbow_quote()), std::string::npos);

    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    EXPECT_EQ(snapshot.text_at(6, 20, 3), LEFT_ARROW + "[2");
    EXPECT_EQ(snapshot.text_at(4, 11, 4), LEFT_ARROW + "[6n");
    EXPECT_EQ(snapshot.text_at(8, 45, 4), LEFT_ARROW + "[?1");
    EXPECT_EQ(snapshot.row_text(25).substr(0, 3), LEFT_ARROW);

    const std::string& console = door.console_received();
    EXPECT_EQ(first_foreign_sequence(console), "");
    // The page as the terminal showed it before it was handed back.
    ASSERT_TRUE(console.ends_with(CONSOLE_HAND_BACK));
    CallerTerminal sysop_terminal(CallerCharset::utf8);
    sysop_terminal.feed(
        std::string_view(console).substr(0, console.size() - CONSOLE_HAND_BACK.size()));
    const auto model = [&snapshot](int row, int column) {
        const auto r = static_cast<std::size_t>(row - 1);
        const auto c = static_cast<std::size_t>(column - 1);
        return TerminalCell{snapshot.rows[r][c], snapshot.attributes[r][c]};
    };
    for (const CellDifference& difference : diff_cells(sysop_terminal, model))
        ADD_FAILURE() << difference;
}

} // namespace
