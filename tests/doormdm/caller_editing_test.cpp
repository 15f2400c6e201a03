// The caller's Backspace and cursor keys in each of the three line editors:
// DEL rubs out as the PC's backspace does, a key sequence is one key that
// never enters the line.
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/field_input.h"
#include "kestrel/doormdm/status_line.h"
#include "kestrel/veldcom/line_input.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"

#include <cstdint>
#include <string>

using namespace kestrel;

namespace {

struct Editor {
    const char* name;
    std::string (*read_line)();
};

// A name of at most 30 characters with the default set.
template <typename Editor> std::string read_name(Editor edit)
{
    std::string result;
    std::int16_t max_length = 30;
    std::string allowed;
    edit(result, max_length, allowed);
    return result;
}

std::string by_line_input()
{
    return read_name([](std::string& result, std::int16_t& max_length, std::string& allowed) {
        line_input("", "Name:", result, max_length, allowed);
    });
}

std::string by_field_input()
{
    std::int32_t seconds = 3600;
    start_time_limit(seconds);
    return read_name([](std::string& result, std::int16_t& max_length, std::string& allowed) {
        field_input("", "Name:", result, max_length, allowed);
    });
}

std::string by_timed_line_input()
{
    std::int16_t max_length = 30;
    return timed_line_input("", 60, max_length);
}

const Editor EDITORS[] = {
    {"line_input", by_line_input},
    {"field_input", by_field_input},
    {"timed_line_input", by_timed_line_input},
};

using CallerEditingTest = AnsiLineTest;

TEST_F(CallerEditingTest, DeleteRubsOutAndKeySequencesNeverEnterTheLine)
{
    // A b, DEL, Left, c, F1, Ctrl-Right, Enter.
    const std::string typed = "Ab\x7f\x1b[D"
                              "c\x1bOP\x1b[1;5C\r";
    for (const Editor& editor : EDITORS) {
        SCOPED_TRACE(editor.name);
        reset_door_state();
        door.ansi_enabled = FLAG_ON;
        door.direct_local_output = FLAG_ON;
        open_scripted_line();
        for (char byte : typed)
            scripted_line().incoming.push_back(static_cast<unsigned char>(byte));
        EXPECT_EQ(editor.read_line(), "Ac");
        EXPECT_TRUE(scripted_line().incoming.empty());
        const std::string& sent = scripted_line().sent;
        // timed_line_input beeps at the keys it does not take.
        EXPECT_NE(sent.find("Ab\b \b"), std::string::npos) << testing::PrintToString(sent);
        EXPECT_EQ(sent.find("[D"), std::string::npos);
        EXPECT_EQ(sent.find("OP"), std::string::npos);
    }
}

// A one-key answer edits no line: the caller's DEL is the key DEL, taken
// when allowed holds it and never a backspace.
struct OneKeyCase {
    const char* name;
    std::string allowed;
    std::string answer; // to the caller's DEL, then Y
};

TEST_F(CallerEditingTest, InAOneKeyAnswerDeleteIsTheKeyDelete)
{
    const OneKeyCase cases[] = {
        {"DEL allowed", "\x7fY", "\x7f"},
        {"backspace allowed", "\bY", "Y"},
        {"neither", "NY", "Y"},
    };
    for (bool field : {false, true}) {
        for (const OneKeyCase& c : cases) {
            SCOPED_TRACE(std::string(field ? "field_input, " : "line_input, ") + c.name);
            reset_door_state();
            open_scripted_line();
            for (char byte : std::string("\x7fY"))
                scripted_line().incoming.push_back(static_cast<unsigned char>(byte));
            std::int32_t seconds = 3600;
            start_time_limit(seconds);
            std::string result;
            std::int16_t max_length = SINGLE_KEY;
            std::string allowed = c.allowed;
            if (field)
                field_input("", "Quit?", result, max_length, allowed);
            else
                line_input("", "Quit?", result, max_length, allowed);
            EXPECT_EQ(result, c.answer);
        }
    }
}

} // namespace
