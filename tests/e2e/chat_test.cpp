// The sysop's chat on the built door: Alt-C on the console opens it at the
// key prompt, both sides type, the sysop's ESC gives the caller's screen
// back as libvterm showed it before, and the door goes on; the idle limit
// does not run meanwhile; a caller who hangs up in it ends the door.
#include "kestrel/veldcom/internal/chat.h"
#include "support/board_node.h"
#include "support/caller_terminal.h"
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

const char* const ALT_C = "\x1b"
                          "c";
const std::string PROMPT_END = "To Continue";

// Reads the door's output for a while, for bytes that need no answer.
void pump(DoorProcess& door, double seconds)
{
    door.wait_for_caller("\x01 never sent", seconds);
}

struct ChatCase {
    const char* name;
    CallerCharset charset;
    const char* e_acute; // as the caller's terminal sends it
};
using kestrel::PrintTo;

class ChatEndToEnd : public ::testing::TestWithParam<ChatCase> {
protected:
    void SetUp() override
    {
        write_file(scratch.path() / "CHAIN.TXT", crlf_lines(sample_chain_lines()));
    }

    DoorRunOptions wait_door() const
    {
        DoorRunOptions run;
        run.binary = WAIT_DOOR_BINARY;
        run.node_directory = scratch.path();
        run.arguments = {"CHAIN.TXT", "prompt"};
        // 3 s: the chat outlasts it.
        run.environment = {{"KESTREL_IDLE_MINUTES", "0.05"}};
        if (GetParam().charset == CallerCharset::utf8)
            run.environment.push_back({"KESTREL_CALLER_CHARSET", "utf-8"});
        return run;
    }

    ScratchDir scratch;
};

TEST_P(ChatEndToEnd, BothWaysThenTheCallersScreenAsBefore)
{
    DoorProcess door(wait_door());
    ASSERT_TRUE(door.wait_for_caller(PROMPT_END)) << door.caller_received();
    pump(door, 0.2);
    CallerTerminal before(GetParam().charset);
    before.feed(door.caller_received());

    door.send_console(ALT_C);
    ASSERT_TRUE(door.wait_for_caller(CHAT_TITLE)) << door.caller_received();
    door.send_caller(std::string("Hello sysop ") + GetParam().e_acute);
    ASSERT_TRUE(door.wait_for_caller("Hello sysop")) << door.caller_received();
    door.send_console("Hi caller");
    ASSERT_TRUE(door.wait_for_caller("Hi caller")) << door.caller_received();
    // Longer than the idle limit: the chat holds it.
    EXPECT_FALSE(door.wait_for_caller("EXPIRED", 4.0));
    CallerTerminal chat(GetParam().charset);
    chat.feed(door.caller_received());
    door.send_console("\x1b");
    // The caller's screen is repainted from the model: done once the cursor
    // is back where it was (a loaded machine takes longer than a moment).
    for (int look = 0; look < 50; ++look) {
        pump(door, 0.1);
        CallerTerminal so_far(GetParam().charset);
        so_far.feed(door.caller_received());
        if (so_far.cursor_row() == before.cursor_row() &&
            so_far.cursor_column() == before.cursor_column())
            break;
    }
    pump(door, 0.2);

    CallerTerminal after(GetParam().charset);
    after.feed(door.caller_received());
    EXPECT_EQ(diff_cells(
                  after, [&](int row, int column) { return before.cell(row, column); }, 1, 24),
              std::vector<CellDifference>{});
    EXPECT_EQ(after.cursor_row(), before.cursor_row());
    EXPECT_EQ(after.cursor_column(), before.cursor_column());
    // The chat screen showed both sides, the caller's é as the glyph.
    EXPECT_EQ(chat.cell(2, 1).glyph, U'H');
    EXPECT_EQ(chat.cell(2, 13).glyph, U'é');
    EXPECT_EQ(chat.cell(2, 14).glyph, U'H');
    EXPECT_NE(chat.cell(2, 1).attribute, chat.cell(2, 14).attribute);
    // The sysop's screen is back too, and the door goes on.
    door.send_caller("x");
    ASSERT_TRUE(door.wait_for_caller("Wait over: prompt")) << door.caller_received();
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.caller_received().find("EXPIRED"), std::string::npos);
    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    EXPECT_NE(snapshot.row_text(1).find("The page before the wait"), std::string::npos);
}

TEST_P(ChatEndToEnd, ACallerWhoHangsUpInTheChatEndsTheDoor)
{
    DoorProcess door(wait_door());
    ASSERT_TRUE(door.wait_for_caller(PROMPT_END)) << door.caller_received();
    door.send_console(ALT_C);
    ASSERT_TRUE(door.wait_for_caller(CHAT_TITLE)) << door.caller_received();
    const auto hung_up = std::chrono::steady_clock::now();
    door.hang_up_caller();
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_LT(record_seconds_to_end(hung_up, "the caller hung up in the chat"), 2.0);
    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    EXPECT_NE(snapshot.screen_text("\n").find("(**CARRIER DROPPED**)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Charsets, ChatEndToEnd,
                         ::testing::Values(ChatCase{"Cp437", CallerCharset::cp437, "\x82"},
                                           ChatCase{"Utf8", CallerCharset::utf8, "\xc3\xa9"}),
                         CaseName());

} // namespace
