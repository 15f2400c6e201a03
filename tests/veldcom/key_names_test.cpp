// The two-character keys by name, as the caller's terminal sends them.
#include "kestrel/veldcom/keys.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrel;

namespace {

// One row pairs a key constant with the bytes that must produce it; the name serves only to label
// a failure.
struct NamedKey {
    const char* name;
    const std::string& key;
    const char* sent; // by an xterm
};

using KeyNamesTest = DoorTest;

// The sent forms are not uniform: F1 to F4 use ESC O and a letter, F5 to F12 a number and a tilde,
// and the numbers skip 16 and 22.
TEST_F(KeyNamesTest, EachNameIsTheKeyTheCallersTerminalSends)
{
    const NamedKey keys[] = {
        {"Up", KEY_UP, "\x1b[A"},         {"Down", KEY_DOWN, "\x1b[B"},
        {"Right", KEY_RIGHT, "\x1b[C"},   {"Left", KEY_LEFT, "\x1b[D"},
        {"Home", KEY_HOME, "\x1b[H"},     {"End", KEY_END, "\x1b[F"},
        {"PgUp", KEY_PAGE_UP, "\x1b[5~"}, {"PgDn", KEY_PAGE_DOWN, "\x1b[6~"},
        {"Ins", KEY_INSERT, "\x1b[2~"},   {"Del", KEY_DELETE, "\x1b[3~"},
        {"F1", KEY_F1, "\x1bOP"},         {"F2", KEY_F2, "\x1bOQ"},
        {"F3", KEY_F3, "\x1bOR"},         {"F4", KEY_F4, "\x1bOS"},
        {"F5", KEY_F5, "\x1b[15~"},       {"F6", KEY_F6, "\x1b[17~"},
        {"F7", KEY_F7, "\x1b[18~"},       {"F8", KEY_F8, "\x1b[19~"},
        {"F9", KEY_F9, "\x1b[20~"},       {"F10", KEY_F10, "\x1b[21~"},
        {"F11", KEY_F11, "\x1b[23~"},     {"F12", KEY_F12, "\x1b[24~"},
    };
    open_scripted_line();
    for (const NamedKey& named : keys) {
        SCOPED_TRACE(named.name);
        // The whole sequence is queued before the single read, so no escape timeout comes into
        // play. Bytes left over from one key would spoil the comparison for the next.
        for (const char* byte = named.sent; *byte != '\0'; ++byte)
            scripted_line().incoming.push_back(static_cast<unsigned char>(*byte));
        // Checked first because door_inkey answers an empty string when no key is there, which an
        // empty constant would match.
        ASSERT_EQ(named.key.size(), 2u);
        EXPECT_EQ(door_inkey(), named.key);
    }
}

} // namespace
