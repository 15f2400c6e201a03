// The caller's key sequences as PC keys, every other byte as it came.
#include "kestrel/platform/internal/key_sequences.h"
#include "kestrel/serial/internal/serial_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

using Keys = std::vector<std::string>;

std::string pc_key(unsigned char scan_code)
{
    return std::string{'\0', static_cast<char>(scan_code)};
}

// Each byte of text as a key of its own.
Keys as_they_came(const std::string& text)
{
    Keys keys;
    for (char byte : text)
        keys.emplace_back(1, byte);
    return keys;
}

Keys operator+(Keys first, const Keys& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Feeds bytes that came together at time at.
Keys receive(KeyDecoder& decoder, const std::string& bytes, double at = 0.0)
{
    Keys keys;
    key_decoder_receive(decoder, CALLER_KEYS, bytes, at, keys);
    return keys;
}

// A look that found no byte waiting.
Keys look(KeyDecoder& decoder, double at)
{
    Keys keys;
    key_decoder_expire(decoder, CALLER_KEYS, at, keys);
    return keys;
}

struct DecodeCase {
    std::string bytes;
    Keys keys;
};

TEST(CallerKeys, SequencesOfCallersTerminalsAndEverythingElseAsItCame)
{
    const DecodeCase cases[] = {
        // VT100 and xterm
        {"\x1b[A\x1b[B\x1b[C\x1b[D",
         {pc_key(SCAN_UP), pc_key(SCAN_DOWN), pc_key(SCAN_RIGHT), pc_key(SCAN_LEFT)}},
        {"\x1bOA\x1bOD", {pc_key(SCAN_UP), pc_key(SCAN_LEFT)}},
        {"\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[24~",
         {pc_key(59), pc_key(62), pc_key(63), pc_key(68), pc_key(SCAN_F12)}},
        {"\x1b[H\x1b[F\x1bOH\x1bOF",
         {pc_key(SCAN_HOME), pc_key(SCAN_END), pc_key(SCAN_HOME), pc_key(SCAN_END)}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {pc_key(SCAN_INSERT), pc_key(SCAN_DELETE), pc_key(SCAN_PAGE_UP), pc_key(SCAN_PAGE_DOWN)}},
        {"\x1b[1;5C\x1b[1;2P", {pc_key(SCAN_RIGHT), pc_key(SCAN_F1)}},
        // the Linux console
        {"\x1b[[A\x1b[[E\x1b[1~\x1b[4~",
         {pc_key(59), pc_key(63), pc_key(SCAN_HOME), pc_key(SCAN_END)}},
        // SyncTERM
        {"\x1b[K\x1b[V\x1b[U\x1b[@",
         {pc_key(SCAN_END), pc_key(SCAN_PAGE_UP), pc_key(SCAN_PAGE_DOWN), pc_key(SCAN_INSERT)}},
        {"\x1bOt\x1bOu\x1bOv\x1bOl\x1bOw\x1bOx",
         {pc_key(63), pc_key(64), pc_key(65), pc_key(66), pc_key(67), pc_key(68)}},
        // raw bytes: NUL, DEL, controls, CP437
        {std::string("a\0\x7f\r\x03\xe9", 6), as_they_came(std::string("a\0\x7f\r\x03\xe9", 6))},
        // a NUL and a scan code typed are two keys, not one
        {std::string("\0H", 2), as_they_came(std::string("\0H", 2))},
        // complete sequences that name no key: terminal answers, back-tab,
        // mouse, paste markers, keypad in application mode
        {"\x1b[12;40R", as_they_came("\x1b[12;40R")},
        {"\x1b[Z", as_they_came("\x1b[Z")},
        {"\x1b[<0;10;20M", as_they_came("\x1b[<0;10;20M")},
        {"\x1b[M !!", as_they_came("\x1b[M !!")},
        {"\x1b[200~hi\x1b[201~", as_they_came("\x1b[200~hi\x1b[201~")},
        {"\x1b[?1;2c\x1b[8;25;80t", as_they_came("\x1b[?1;2c\x1b[8;25;80t")},
        {"\x1bOM\x1b[[Z", as_they_came("\x1bOM\x1b[[Z")},
        // ESC and anything else
        {"\x1bx", as_they_came("\x1bx")},
        // what the sysop's terminal gives as Alt-H, Alt-C, Alt-U: the caller's bytes
        {"\x1bh\x1b"
         "C\x1bu",
         as_they_came("\x1bh\x1b"
                      "C\x1bu")},
        {"\x1b\x1b[A", as_they_came("\x1b") + Keys{pc_key(SCAN_UP)}},
        {"\x1b[1\r\x1b[B", as_they_came("\x1b[1\r") + Keys{pc_key(SCAN_DOWN)}},
        {"\x1b[\x1b[C", as_they_came("\x1b[") + Keys{pc_key(SCAN_RIGHT)}},
        // a run-away sequence goes out as it came
        {"\x1b[" + std::string(40, '1') + "~z",
         as_they_came("\x1b[" + std::string(40, '1') + "~z")},
        // keys among text
        {"A\x1b[Db\x1bOPc", {"A", pc_key(SCAN_LEFT), "b", pc_key(SCAN_F1), "c"}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        KeyDecoder decoder;
        EXPECT_EQ(receive(decoder, c.bytes), c.keys);
        EXPECT_EQ(decoder.held, "");
    }
}

TEST(CallerKeys, ASequenceIsHeldUntilItEndsOr50msPass)
{
    KeyDecoder decoder;
    EXPECT_TRUE(std::isinf(key_decoder_deadline(decoder)));
    EXPECT_EQ(receive(decoder, "x\x1b", 1.0), Keys{"x"});
    EXPECT_DOUBLE_EQ(key_decoder_deadline(decoder), 1.05);
    // Bytes within the time join the sequence and move the deadline.
    EXPECT_EQ(receive(decoder, "[", 1.04), Keys{});
    EXPECT_DOUBLE_EQ(key_decoder_deadline(decoder), 1.09);
    Keys keys;
    key_decoder_expire(decoder, CALLER_KEYS, 1.0899, keys);
    EXPECT_EQ(keys, Keys{});
    EXPECT_EQ(receive(decoder, "D", 1.08), Keys{pc_key(SCAN_LEFT)});
    EXPECT_TRUE(std::isinf(key_decoder_deadline(decoder)));
}

TEST(CallerKeys, HeldBytesGoOutAsTheyCameOnceTheTimeIsUp)
{
    struct Case {
        std::string held;
        Keys keys;
    };
    for (const Case& c : {Case{"\x1b", {"\x1b"}}, Case{"\x1b[", {"\x1b", "["}},
                          Case{"\x1b[2", {"\x1b", "[", "2"}}, Case{"\x1bO", {"\x1b", "O"}}}) {
        SCOPED_TRACE(testing::PrintToString(c.held));
        KeyDecoder decoder;
        receive(decoder, c.held, 5.0);
        Keys keys;
        key_decoder_expire(decoder, CALLER_KEYS, 5.05, keys);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(decoder.held, "");
    }
}

// A look that found nothing once the time was up let the held bytes out:
// what comes after it starts afresh.
TEST(CallerKeys, AByteAfterTheTimeStartsAfresh)
{
    KeyDecoder decoder;
    receive(decoder, "\x1b", 2.0);
    EXPECT_EQ(look(decoder, 2.2), Keys{"\x1b"});
    EXPECT_EQ(receive(decoder, "[A", 2.2), as_they_came("[A"));
    receive(decoder, "\x1b", 3.0);
    EXPECT_EQ(look(decoder, 3.1), Keys{"\x1b"});
    EXPECT_EQ(receive(decoder, "\x1b[A", 3.1), Keys{pc_key(SCAN_UP)});
}

// Bytes a late read finds waiting came while the door was busy: they count
// as arriving in time, however late the read.
TEST(CallerKeys, BytesALateReadFindsJoinWhatIsHeld)
{
    for (double late : {0.06, 5.0}) {
        SCOPED_TRACE(late);
        KeyDecoder decoder;
        EXPECT_EQ(receive(decoder, "\x1b", 2.0), Keys{});
        EXPECT_EQ(receive(decoder, "[", 2.0 + late), Keys{});
        EXPECT_EQ(receive(decoder, "A", 2.0 + late), Keys{pc_key(SCAN_UP)});
    }
}

TEST(CallerKeys, HeldBytesCanBeTakenUndecoded)
{
    KeyDecoder decoder;
    receive(decoder, "\x1b[1;", 0.0);
    EXPECT_EQ(key_decoder_take_held(decoder), "\x1b[1;");
    EXPECT_TRUE(std::isinf(key_decoder_deadline(decoder)));
    EXPECT_EQ(receive(decoder, "5A", 0.01), as_they_came("5A"));
}

} // namespace
