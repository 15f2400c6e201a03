#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/platform/internal/keyboard_pause.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/timed_keyboard.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

std::string pc_key(unsigned char scan_code)
{
    return std::string{'\0', static_cast<char>(scan_code)};
}

using Keys = std::vector<std::string>;

// The sysop's terminal's bytes as one read, with or without the 50 ms passed
// since the read before, by a door that looked an instant before and found
// nothing.
Keys key_translate(KeyDecoder& decoder, const std::string& bytes, bool after_the_wait)
{
    const double at = decoder.last_arrival + (after_the_wait ? ESCAPE_TIMEOUT_SECONDS : 0.0);
    key_decoder_note_quiet(decoder, at);
    Keys keys;
    key_decoder_receive(decoder, SYSOP_KEYS, bytes, at, keys);
    key_decoder_expire(decoder, SYSOP_KEYS, at, keys);
    return keys;
}

struct TranslationCase {
    std::string bytes;
    Keys keys;
};

TEST(KeyTranslate, SequencesOfTheSysopsTerminal)
{
    const TranslationCase cases[] = {
        // xterm and VT function keys
        {"\x1bOP", {pc_key(SCAN_F1)}},
        {"\x1bOQ", {pc_key(60)}},
        {"\x1bOR", {pc_key(61)}},
        {"\x1bOS", {pc_key(62)}},
        {"\x1b[11~", {pc_key(SCAN_F1)}},
        {"\x1b[15~", {pc_key(63)}},
        {"\x1b[17~", {pc_key(64)}},
        {"\x1b[18~", {pc_key(65)}},
        {"\x1b[19~", {pc_key(66)}},
        {"\x1b[20~", {pc_key(67)}},
        {"\x1b[21~", {pc_key(68)}},
        {"\x1b[23~", {pc_key(SCAN_F11)}},
        {"\x1b[24~", {pc_key(SCAN_F12)}},
        // the Linux console's F1-F5
        {"\x1b[[A", {pc_key(59)}},
        {"\x1b[[E", {pc_key(63)}},
        // SyncTERM's editing keys and F5-F10
        {"\x1b[K", {pc_key(SCAN_END)}},
        {"\x1b[V", {pc_key(SCAN_PAGE_UP)}},
        {"\x1b[U", {pc_key(SCAN_PAGE_DOWN)}},
        {"\x1b[@", {pc_key(SCAN_INSERT)}},
        {"\x1bOt", {pc_key(63)}},
        {"\x1bOx", {pc_key(68)}},
        // Home and End in all their forms
        {"\x1b[H", {pc_key(SCAN_HOME)}},
        {"\x1b[1~", {pc_key(SCAN_HOME)}},
        {"\x1b[7~", {pc_key(SCAN_HOME)}},
        {"\x1bOH", {pc_key(SCAN_HOME)}},
        {"\x1b[F", {pc_key(SCAN_END)}},
        {"\x1b[4~", {pc_key(SCAN_END)}},
        {"\x1b[8~", {pc_key(SCAN_END)}},
        {"\x1bOF", {pc_key(SCAN_END)}},
        {"\x1b[2~", {pc_key(SCAN_INSERT)}},
        {"\x1b[3~", {pc_key(SCAN_DELETE)}},
        {"\x1b[5~", {pc_key(SCAN_PAGE_UP)}},
        {"\x1b[6~", {pc_key(SCAN_PAGE_DOWN)}},
        {"\x1b[A", {pc_key(SCAN_UP)}},
        {"\x1b[B", {pc_key(SCAN_DOWN)}},
        {"\x1b[C", {pc_key(SCAN_RIGHT)}},
        {"\x1b[D", {pc_key(SCAN_LEFT)}},
        {"\x1bOA", {pc_key(SCAN_UP)}},
        {"\x1bOD", {pc_key(SCAN_LEFT)}},
        // modifiers give the same key
        {"\x1b[1;5A", {pc_key(SCAN_UP)}},
        {"\x1b[1;2P", {pc_key(SCAN_F1)}},
        {"\x1b[3;5~", {pc_key(SCAN_DELETE)}},
        {"\x1b[24;2~", {pc_key(SCAN_F12)}},
        // plain keys
        {"a1 ", {"a", "1", " "}},
        {"\r\t\x03", {"\r", "\t", "\x03"}},
        {"\x7f", {"\b"}},
        {std::string(1, '\0'), {pc_key(3)}},
        {"\xe9", {"\xe9"}},
        // unknown sequences are dropped whole
        {"\x1b[99~", {}},
        {"\x1b[Z", {}},
        {"\x1bOM", {}},
        {"\x1b[<0;10;20M", {}},
        {"\x1b[[Z", {}},
        {"\x1b[8;25;80t", {}},
        // a cursor position report is no F3
        {"\x1b[12;40R", {}},
        {"\x1b[R", {pc_key(61)}},
        // sequences among keys
        {"a\x1b[Ab", {"a", pc_key(SCAN_UP), "b"}},
        {"\x1b"
         "1",
         {"\x1b", "1"}},
        // ESC and a letter within the 50 ms: Alt and the letter, either case
        {"\x1bx", {pc_key(45)}},
        {"\x1b"
         "c\x1b"
         "C",
         {pc_key(SCAN_ALT_C), pc_key(SCAN_ALT_C)}},
        {"\x1b"
         "d\x1bh\x1bs\x1bu",
         {pc_key(SCAN_ALT_D), pc_key(SCAN_ALT_H), pc_key(SCAN_ALT_S), pc_key(SCAN_ALT_U)}},
        {"\x1bq\x1bp\x1b"
         "a\x1bl\x1bz\x1bm",
         {pc_key(16), pc_key(25), pc_key(30), pc_key(38), pc_key(44), pc_key(50)}},
        {"a\x1bub", {"a", pc_key(SCAN_ALT_U), "b"}},
        {"\x1b\x1b[B", {"\x1b", pc_key(SCAN_DOWN)}},
        {"\x1b[1\rx", {"\r", "x"}},
        {"\x1b[" + std::string(40, '1') + "~z", {"z"}},
    };
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        KeyDecoder translator;
        EXPECT_EQ(key_translate(translator, c.bytes, false), c.keys);
        EXPECT_EQ(translator.held, "");
    }
}

TEST(KeyTranslate, SequenceSplitAcrossFeeds)
{
    KeyDecoder translator;
    EXPECT_EQ(key_translate(translator, "x\x1b", false), Keys{"x"});
    EXPECT_EQ(key_translate(translator, "[", false), Keys{});
    EXPECT_EQ(key_translate(translator, "2", false), Keys{});
    EXPECT_EQ(key_translate(translator, "4~y", false), (Keys{pc_key(SCAN_F12), "y"}));
    EXPECT_EQ(key_translate(translator, "\x1b[", false), Keys{});
    EXPECT_EQ(key_translate(translator, "[", false), Keys{});
    EXPECT_EQ(key_translate(translator, "B", false), Keys{pc_key(60)});
}

// A letter after the 50 ms is a key of its own; ESC O, which may begin a
// cursor key, is Alt-O once the 50 ms pass without one.
TEST(KeyTranslate, AltKeysOnlyWithinTheWaitOfALoneEscape)
{
    KeyDecoder translator;
    EXPECT_EQ(key_translate(translator, "\x1b", false), Keys{});
    EXPECT_EQ(key_translate(translator, "h", true), (Keys{"\x1b", "h"}));
    EXPECT_EQ(key_translate(translator, "\x1bO", false), Keys{});
    EXPECT_EQ(key_translate(translator, "", true), Keys{pc_key(24)});
    EXPECT_EQ(key_translate(translator, "\x1bOA", false), Keys{pc_key(SCAN_UP)});
}

// Bytes a read finds together after the door looked at nothing for 50 ms or
// more may have been typed apart (ESC, then h, while a long file went out):
// ESC and the letter, never Alt-H; a key sequence is still one key.
TEST(KeyTranslate, AnAltKeyNeedsALookThatFoundNothingWithinTheWait)
{
    const struct {
        double quiet_before;
        std::string bytes;
        Keys keys;
    } cases[] = {
        {0.049, "\x1bh", {pc_key(SCAN_ALT_H)}},
        {0.060, "\x1bh", {"\x1b", "h"}},
        {5.0, "\x1bu\x1bu", {"\x1b", "u", "\x1b", "u"}},
        {5.0, "\x1b[A\x1bOP", {pc_key(SCAN_UP), pc_key(SCAN_F1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes) + " " + std::to_string(c.quiet_before));
        KeyDecoder translator;
        const double read_at = 100.0;
        key_decoder_note_quiet(translator, read_at - c.quiet_before);
        Keys keys;
        key_decoder_receive(translator, SYSOP_KEYS, c.bytes, read_at, keys);
        key_decoder_expire(translator, SYSOP_KEYS, read_at + ESCAPE_TIMEOUT_SECONDS, keys);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(KeyTranslate, LoneEscapeOnceTheWaitIsOver)
{
    KeyDecoder translator;
    EXPECT_EQ(key_translate(translator, "\x1b", false), Keys{});
    EXPECT_EQ(key_translate(translator, "", false), Keys{});
    EXPECT_EQ(key_translate(translator, "", true), Keys{"\x1b"});
    EXPECT_EQ(key_translate(translator, "", true), Keys{});
    // A look after the wait found nothing: the new bytes are keys of their
    // own.
    key_translate(translator, "\x1b", false);
    EXPECT_EQ(key_translate(translator, "", true), Keys{"\x1b"});
    EXPECT_EQ(key_translate(translator, "[A", false), (Keys{"[", "A"}));
    // Bytes the first look after the wait finds came in time, however late.
    key_translate(translator, "\x1b", false);
    EXPECT_EQ(key_translate(translator, "[A", true), Keys{pc_key(SCAN_UP)});
}

TEST(KeyTranslate, UnfinishedSequenceIsDroppedAfterTheWait)
{
    KeyDecoder translator;
    EXPECT_EQ(key_translate(translator, "\x1b[1", false), Keys{});
    EXPECT_EQ(key_translate(translator, "", true), Keys{});
    EXPECT_EQ(key_translate(translator, "~", false), Keys{"~"});
}

class KeyboardTest : public DoorTest {};

TEST_F(KeyboardTest, InstalledDriverGivesTheKeys)
{
    fake_keyboard() = {"a", pc_key(SCAN_F1)};
    EXPECT_EQ(keyboard_read_key(), "a");
    EXPECT_EQ(keyboard_read_key(), pc_key(SCAN_F1));
    EXPECT_EQ(keyboard_read_key(), "");
    EXPECT_EQ(keyboard_input_fd(), -1);
}

TEST_F(KeyboardTest, PauseLastsItsSecondsWithoutSpinning)
{
    const double start = fake_clock().monotonic;
    keyboard_pause_seconds(2);
    EXPECT_GE(fake_clock().monotonic - start, 2.0);
    EXPECT_LT(fake_clock().monotonic - start, 2.01);
    // Each pass lets time go by; none of them returns at once.
    EXPECT_LE(fake_clock().idle_calls, 2000 / WAIT_PASS_MS + 1);
}

TEST_F(KeyboardTest, PauseEndsAtALocalKeyAndUsesItUp)
{
    timed_keyboard_install({{0.5, "x"}, {0.6, "y"}});
    const double start = fake_clock().monotonic;
    keyboard_pause_seconds(6);
    EXPECT_NEAR(fake_clock().monotonic - start, 0.5, 0.01);
    fake_clock_advance(1.0);
    EXPECT_EQ(keyboard_read_key(), "y");
}

TEST_F(KeyboardTest, PauseOfZeroSecondsStillLooksForAKey)
{
    fake_keyboard() = {"a", "b"};
    keyboard_pause_seconds(0);
    EXPECT_EQ(keyboard_read_key(), "b");
}

} // namespace
