// What the server reads from a caller before the door: the rlogin handshake
// with its window-size messages, and telnet's negotiation.
#include "serve/rlogin.h"
#include "serve/telnet.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel {
namespace {

using kestrel::PrintTo;
using namespace std::string_literals;

// The NUL before the fields, the three fields and the NUL after each make 40 bytes, so consumed is
// 40 and the input behind them stays for the next reader.
TEST(RloginHandshake, CompleteWithInputAfterIt)
{
    RloginHandshake handshake;
    std::size_t consumed = 0;
    const std::string bytes = "\0s3cret\0Zo Ravensworth\0xtrn=STATS/38400\0hi"s;
    ASSERT_EQ(parse_rlogin_handshake(bytes, handshake, consumed), HandshakeState::complete);
    EXPECT_EQ(handshake.client_user, "s3cret");
    EXPECT_EQ(handshake.server_user, "Zo Ravensworth");
    EXPECT_EQ(handshake.terminal, "xtrn=STATS");
    EXPECT_EQ(handshake.speed, 38400);
    EXPECT_EQ(bytes.substr(consumed), "hi");
    EXPECT_EQ(door_code_in_terminal(handshake.terminal), "STATS");
    // The prefix matches in either case, but the code after it keeps its own.
    EXPECT_EQ(door_code_in_terminal("XTRN=hello"), "hello");
    EXPECT_EQ(door_code_in_terminal("ansi"), "");
    EXPECT_EQ(door_code_in_terminal("xtrn="), "");
}

struct HandshakeCase {
    std::string name;
    std::string bytes;
    HandshakeState state;
};

// Incomplete is right only while more bytes could help. TwoFields still waits for its terminal
// field; NeverEnds is refused at 2001 bytes, and LongFieldsEnded for its 1100-byte field although
// every NUL came. A speed may be missing, but not be a word.
const HandshakeCase HANDSHAKES[] = {
    {"Nothing", "", HandshakeState::incomplete},
    {"TwoFields", "\0a\0b\0"s, HandshakeState::incomplete},
    {"NoSpeed", "\0a\0b\0ansi\0"s, HandshakeState::complete},
    {"NoLeadingNul", "a\0b\0c/9600\0"s, HandshakeState::malformed},
    {"SpeedNotANumber", "\0a\0b\0ansi/fast\0"s, HandshakeState::malformed},
    {"NeverEnds", "\0"s + std::string(2000, 'x'), HandshakeState::malformed},
    {"LongFieldsEnded", "\0"s + std::string(1100, 'x') + "\0b\0c\0"s, HandshakeState::malformed},
};

class RloginHandshakes : public testing::TestWithParam<HandshakeCase> {};

TEST_P(RloginHandshakes, State)
{
    RloginHandshake handshake;
    std::size_t consumed = 0;
    EXPECT_EQ(parse_rlogin_handshake(GetParam().bytes, handshake, consumed), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Each, RloginHandshakes, testing::ValuesIn(HANDSHAKES), CaseName());

TEST(RloginWindowSize, TakenOutAcrossPieces)
{
    // Twelve bytes: FF FF, ss, then rows, columns and two pixel sizes, each 16 bits with the high
    // byte first; here 25 rows and 80 columns.
    const std::string message = "\xFF\xFFss\0\x19\0\x50\0\0\0\0"s;
    WindowSizeFilter filter;
    EXPECT_EQ(filter_window_size(filter, "ab" + message + "cd"), "abcd");
    // Split anywhere, the message still goes and nothing else does.
    for (std::size_t split = 1; split < message.size(); ++split) {
        // The filter has to hold back the start of a message until the rest comes. The same filter
        // serves all the splits, so a byte left over from one would show in the next.
        EXPECT_EQ(filter_window_size(filter, "x" + message.substr(0, split)), "x");
        EXPECT_EQ(filter_window_size(filter, message.substr(split) + "y"), "y") << split;
    }
    // A lone FF is the caller's byte.
    EXPECT_EQ(filter_window_size(filter, "\xFF"
                                         "a"),
              "\xFF"
              "a");
    EXPECT_EQ(filter_window_size(filter, "\xFF\xFF"
                                         "a"),
              "\xFF\xFF"
              "a");
}

TEST(TelnetServer, OffersAndAnswersOnlyChanges)
{
    TelnetSession session;
    const std::string offer = telnet_offer(session);
    EXPECT_EQ(offer, "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x03\xFF\xFD\x00\xFF\xFD\x1F"s);
    std::string replies;
    // The client agrees (no answer), asks for what we refuse, and sends NAWS.
    const std::string data = telnet_decode(session,
                                           "\xFF\xFD\x01\xFF\xFB\x1F\xFF\xFD\x18\xFF\xFB\x27"
                                           "ab\xFF\xFF"
                                           "c\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0\r\0"s,
                                           replies);
    EXPECT_EQ(data, "ab\xFF"
                    "c\r\0"s);
    // Only the two options the server did not offer are answered: WONT to DO 18, DONT to WILL 27.
    // ECHO and NAWS were offered through this session, so agreement to them needs no reply.
    EXPECT_EQ(replies, "\xFF\xFC\x18\xFF\xFE\x27"s);
    EXPECT_EQ(session.columns, 80);
    EXPECT_EQ(session.rows, 25);
    replies.clear();
    // The first DONT changes an option that was on and gets WONT; answering the second too could
    // keep both sides replying forever.
    telnet_decode(session, "\xFF\xFE\x01\xFF\xFE\x01"s, replies); // DONT ECHO twice
    EXPECT_EQ(replies, "\xFF\xFC\x01"s);
    EXPECT_EQ(telnet_encode("a\xFF"
                            "b"),
              "a\xFF\xFF"
              "b");
}

TEST(TelnetServer, CommandsSplitAcrossReads)
{
    TelnetSession session;
    telnet_offer(session);
    std::string replies;
    std::string data;
    // One byte per call cuts each command everywhere it can be cut, so the session must carry the
    // half-read part. 00 84 and 00 30 give 132 and 48.
    for (const char c : "x\xFF\xFA\x1F\x00\x84\x00\x30\xFF\xF0y\xFF\xFD\x18"s)
        data += telnet_decode(session, std::string(1, c), replies);
    EXPECT_EQ(data, "xy");
    EXPECT_EQ(session.columns, 132);
    EXPECT_EQ(session.rows, 48);
    EXPECT_EQ(replies, "\xFF\xFC\x18"s);
}

} // namespace
} // namespace kestrel
