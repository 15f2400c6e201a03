// The telnet protocol on the caller's socket, as one table: what the caller
// sends, in the pieces it arrives in, against the data the door reads and
// the answers it owes.
#include "kestrel/serial/internal/telnet.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

// Builds text from byte values, so zeros and values above 127 can stand in a case. bytes({IAC, SB,
// 0}) is three bytes long, while a string literal turned into std::string would end at its first
// zero. Values have to stay within 0 to 255, since the cast to char keeps only one byte.
std::string bytes(std::initializer_list<unsigned> values)
{
    std::string text;
    for (unsigned value : values)
        text.push_back(static_cast<char>(value));
    return text;
}

constexpr unsigned IAC = TELNET_IAC;
constexpr unsigned DO = TELNET_DO;
constexpr unsigned DONT = TELNET_DONT;
constexpr unsigned WILL = TELNET_WILL;
constexpr unsigned WONT = TELNET_WONT;
constexpr unsigned SB = TELNET_SB;
constexpr unsigned SE = TELNET_SE;
// termios.h defines ECHO as a macro, which would turn this declaration into a syntax error, so
// that header has to stay out of this file's includes.
constexpr unsigned ECHO = TELNET_ECHO;
constexpr unsigned SGA = TELNET_SUPPRESS_GO_AHEAD;
constexpr unsigned BINARY = TELNET_BINARY;
// The table has the client open this option unasked and expects WONT. In the window size tests the
// door has asked first, and then the client's WILL is taken without an answer.
constexpr unsigned NAWS = 31;
constexpr unsigned TERMINAL_TYPE = 24;

struct TelnetCase {
    const char* name;
    std::vector<std::string> pieces; // as they arrive, one read each
    // The total over all the pieces, not what a single read gives.
    std::string data;
    // Also a total; an empty text means that the door has to stay silent, not that the answers go
    // unchecked.
    std::string replies;
};

class TelnetTableTest : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(TelnetTableTest, DataAndAnswers)
{
    const TelnetCase& c = GetParam();
    // One state lasts through all the pieces of a case. With a new one for each piece,
    // NegotiationSplitAcrossReads would fail: its IAC, DO and SGA come in three reads and have to
    // count as one command.
    TelnetState state;
    std::string data;
    std::string replies;
    // telnet_receive adds to both texts and doesn't clear them: "y\r" followed by "\nn" has to
    // leave "y\rn" in data, the LF being dropped because a CR ended the read before.
    for (const std::string& piece : c.pieces)
        telnet_receive(state, piece, data, replies);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(replies, c.replies);
}

// The two directions of an option are separate: DO ECHO is confirmed, WILL ECHO refused. Only a
// change is answered, which keeps two ends from confirming each other forever. In the SwitchingOff
// case the first piece asks for what is already off and gets nothing; then DO ECHO gives WILL, the
// first DONT gives WONT and the second gives nothing. CaseName makes the test names, which
// googletest needs to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetTableTest,
    ::testing::Values(
        TelnetCase{"PlainKeys", {"ab\x1b[A"}, "ab\x1b[A", ""},
        TelnetCase{
            "DoubledIacIsOneDataByte", {bytes({'a', IAC, IAC, 'b'})}, bytes({'a', 0xFF, 'b'}), ""},
        TelnetCase{"DoubledIacSplitAcrossReads",
                   {bytes({IAC}), bytes({IAC, 'x'})},
                   bytes({0xFF, 'x'}),
                   ""},
        TelnetCase{"CrNulIsOneCr", {bytes({'y', '\r', 0, 'n'})}, "y\rn", ""},
        TelnetCase{"CrLfIsOneCr", {"y\r\nn"}, "y\rn", ""},
        TelnetCase{"CrLfSplitAcrossReads", {"y\r", "\nn"}, "y\rn", ""},
        TelnetCase{"LoneLfAndNulStay", {bytes({'\n', 0})}, bytes({'\n', 0}), ""},
        TelnetCase{"TwoCrsKeepBoth", {"\r\r\n"}, "\r\r", ""},
        TelnetCase{
            "CrThenDoubledIac", {bytes({'\r', IAC, IAC, '\n'})}, bytes({'\r', 0xFF, '\n'}), ""},
        TelnetCase{"OtherCommandsAreDropped",
                   {bytes({'a', IAC, 241, IAC, 249, IAC, 244, IAC, 246, IAC, 243, 'b'})},
                   "ab",
                   ""},
        TelnetCase{"StraySeIsDropped", {bytes({IAC, SE, 'k'})}, "k", ""},
        TelnetCase{"DoEchoSgaBinaryAreConfirmed",
                   {bytes({IAC, DO, ECHO, IAC, DO, SGA, IAC, DO, BINARY})},
                   "",
                   bytes({IAC, WILL, ECHO, IAC, WILL, SGA, IAC, WILL, BINARY})},
        TelnetCase{"WillBinaryAndSgaAreConfirmed",
                   {bytes({IAC, WILL, BINARY, IAC, WILL, SGA})},
                   "",
                   bytes({IAC, DO, BINARY, IAC, DO, SGA})},
        TelnetCase{"WillEchoIsRefused", {bytes({IAC, WILL, ECHO})}, "", bytes({IAC, DONT, ECHO})},
        TelnetCase{"UnsupportedOptionsAreRefused",
                   {bytes({IAC, DO, NAWS, IAC, WILL, TERMINAL_TYPE, IAC, DO, 200})},
                   "",
                   bytes({IAC, WONT, NAWS, IAC, DONT, TERMINAL_TYPE, IAC, WONT, 200})},
        TelnetCase{"ARequestForTheStateInForceIsNotAnswered",
                   {bytes({IAC, DO, ECHO}), bytes({IAC, DO, ECHO, IAC, WILL, BINARY}),
                    bytes({IAC, WILL, BINARY})},
                   "",
                   bytes({IAC, WILL, ECHO, IAC, DO, BINARY})},
        TelnetCase{"SwitchingOffIsAgreedOnceAndOnlyWhenOn",
                   {bytes({IAC, DONT, ECHO, IAC, WONT, BINARY}),
                    bytes({IAC, DO, ECHO, IAC, DONT, ECHO, IAC, DONT, ECHO}),
                    bytes({IAC, WILL, SGA, IAC, WONT, SGA})},
                   "",
                   bytes({IAC, WILL, ECHO, IAC, WONT, ECHO, IAC, DO, SGA, IAC, DONT, SGA})},
        TelnetCase{"SwitchingOffWhatIsNotSupportedIsNotAnswered",
                   {bytes({IAC, DONT, NAWS, IAC, WONT, NAWS})},
                   "",
                   ""},
        TelnetCase{"NegotiationSplitAcrossReads",
                   {bytes({'a', IAC}), bytes({DO}), bytes({SGA, 'b'})},
                   "ab",
                   bytes({IAC, WILL, SGA})},
        TelnetCase{"SubnegotiationIsRemoved",
                   {bytes({'a', IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, 'b'})},
                   "ab",
                   ""},
        TelnetCase{"SubnegotiationWithDoubledIacAcrossReads",
                   {bytes({IAC, SB, TERMINAL_TYPE, 0, 'x', IAC}), bytes({IAC, 'y', IAC}),
                    bytes({SE, 'z'})},
                   "z",
                   ""},
        // A sub-negotiation never ended: the command after it still counts
        // and the keys after that arrive.
        TelnetCase{"UnendedSubnegotiationEndsAtTheNextCommand",
                   {bytes({IAC, SB, NAWS, 0, 80, IAC, DO, SGA, 'q'})},
                   "q",
                   bytes({IAC, WILL, SGA})},
        TelnetCase{
            "DataBytesAbove127Pass", {bytes({0x80, 0xDA, 0xFE})}, bytes({0x80, 0xDA, 0xFE}), ""}),
    CaseName{});

// The door asked for the window size: it asks once, the client's WILL needs
// no answer, and the size it sends (in any pieces, 255 doubled) is kept; a
// size nobody asked for is not.
TEST(TelnetWindowSizeTest, AskedTheClientsSizeIsKept)
{
    TelnetState state;
    std::string data;
    std::string replies;
    // A well-formed size of 80 by 25, sent before the door has asked. It has to be swallowed
    // without changing the state.
    telnet_receive(state, bytes({IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE}), data, replies);
    EXPECT_EQ(state.window_columns, 0);
    std::string requests;
    // Requests go into a text of their own, so that replies can still be checked as empty at the
    // end. The second call has to add nothing.
    telnet_ask_window_size(state, requests);
    telnet_ask_window_size(state, requests);
    EXPECT_EQ(requests, bytes({IAC, DO, NAWS}));
    // Each dimension is two bytes, high byte first. The first read ends between the two bytes of
    // the width; the second brings its low byte as a doubled 255, then 0 and 50 for the rows, and
    // ends inside the closing IAC SE. That makes 0 * 256 + 255 = 255 columns and 50 rows, and the
    // x after SE is data again.
    const std::vector<std::string> pieces = {bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0}),
                                             bytes({255, 255, 0, 50, IAC}), bytes({SE, 'x'})};
    for (const std::string& piece : pieces)
        telnet_receive(state, piece, data, replies);
    EXPECT_EQ(replies, "");
    EXPECT_EQ(data, "x");
    EXPECT_EQ(state.window_columns, 255);
    EXPECT_EQ(state.window_rows, 50);
}

TEST(TelnetWindowSizeTest, AClientThatWillNotTellGetsNoAnswer)
{
    TelnetState state;
    std::string requests;
    telnet_ask_window_size(state, requests);
    std::string data;
    std::string replies;
    // WONT turns down the door's own DO. The option was never on, so there is no change to agree
    // to, and the key behind the refusal still has to arrive.
    telnet_receive(state, bytes({IAC, WONT, NAWS, 'k'}), data, replies);
    EXPECT_EQ(replies, "");
    EXPECT_EQ(data, "k");
    EXPECT_EQ(state.window_columns, 0);
}

TEST(TelnetOutputTest, OnlyIacIsDoubled)
{
    std::string out;
    // The counter is wider than a byte on purpose: an unsigned char would wrap from 255 to 0 and
    // the loop would never end.
    for (unsigned byte = 0; byte < 256; ++byte)
        telnet_append_data(out, static_cast<unsigned char>(byte));
    // 255 single bytes and one doubled make 257. Stopping here on a mismatch also keeps substr
    // below from throwing on a text that is too short.
    ASSERT_EQ(out.size(), 257u);
    // Bytes 0 to 254 come out once each, CR and LF among them: no NUL is put in after a CR.
    EXPECT_EQ(out.substr(0, 255), [] {
        std::string all;
        for (unsigned byte = 0; byte < 255; ++byte)
            all.push_back(static_cast<char>(byte));
        return all;
    }());
    EXPECT_EQ(out.substr(255), bytes({IAC, IAC}));
}

} // namespace
