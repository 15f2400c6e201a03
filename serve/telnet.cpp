/*
 * Speaks the telnet protocol on a caller's byte stream. telnet_offer opens the negotiation,
 * telnet_decode runs a state machine that separates data from commands, and telnet_encode escapes
 * outgoing data. Requests found while decoding go to negotiate, which updates the session's option
 * bits and appends the answers to replies. The parsing state lives in TelnetSession, so each
 * connection needs its own.
 */
#include "serve/telnet.h"
#include "board/telnet_codes.h"

namespace kestrel {

namespace {

using namespace telnet;

constexpr std::size_t SUBNEGOTIATION_LIMIT = 64;

// DATA must stay first: its value 0 is what a new TelnetSession starts with.
enum State { DATA, COMMAND, OPTION, SUB, SUB_IAC };

bool we_offer(int option)
{
    return option == BINARY || option == ECHO || option == SUPPRESS_GO_AHEAD;
}

bool we_accept(int option)
{
    return option == BINARY || option == SUPPRESS_GO_AHEAD || option == NAWS;
}

std::string command(unsigned char verb, int option)
{
    return {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)};
}

// Answers only a change of state, so two sides never loop on an option.
void negotiate(TelnetSession& session, int verb, int option, std::string& replies)
{
    switch (verb) {
    case DO:
        // A refused option stays off, so each repeated DO for it gets another WONT; an accepted
        // one is answered only when it was off.
        if (!we_offer(option))
            replies += command(WONT, option);
        else if (!session.ours[option])
            replies += command(WILL, option);
        session.ours[option] = we_offer(option);
        break;
    case DONT:
        if (session.ours[option])
            replies += command(WONT, option);
        session.ours[option] = false;
        break;
    case WILL:
        if (!we_accept(option))
            replies += command(DONT, option);
        else if (!session.theirs[option])
            replies += command(DO, option);
        session.theirs[option] = we_accept(option);
        break;
    default: // WONT
        if (session.theirs[option])
            replies += command(DONT, option);
        session.theirs[option] = false;
        break;
    }
}

void end_subnegotiation(TelnetSession& session)
{
    const std::string& sub = session.subnegotiation;
    // A window size is the option byte and two 16-bit numbers, high byte first: 0, 132, 0, 50
    // gives 132 columns and 50 rows. Other lengths and options are dropped.
    if (sub.size() == 5 && static_cast<unsigned char>(sub[0]) == NAWS) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sub[i]); };
        session.columns = byte(1) * 256 + byte(2);
        session.rows = byte(3) * 256 + byte(4);
    }
    session.subnegotiation.clear();
}

} // namespace

std::string telnet_offer(TelnetSession& session)
{
    std::string offer;
    for (const int option : {ECHO, SUPPRESS_GO_AHEAD, BINARY}) {
        offer += command(WILL, option);
        // Marked on before the caller agrees, so its confirming DO draws no second WILL; a DONT
        // turns the bit off again.
        session.ours[option] = true;
    }
    for (const int option : {SUPPRESS_GO_AHEAD, BINARY, NAWS}) {
        offer += command(DO, option);
        session.theirs[option] = true;
    }
    return offer;
}

std::string telnet_decode(TelnetSession& session, const std::string& bytes, std::string& replies)
{
    std::string data;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The state outlasts the call, so a command split between two reads resumes at its next
        // byte.
        switch (session.state) {
        case DATA:
            if (byte == IAC)
                session.state = COMMAND;
            else
                data += c;
            break;
        case COMMAND:
            // The default after a command byte: two-byte commands with no branch below are
            // swallowed here.
            session.state = DATA;
            // A doubled IAC is one data byte of 255. It is tested first because it would also pass
            // the >= WILL test, meant for the four option verbs.
            if (byte == IAC) {
                data += c;
            } else if (byte >= WILL) {
                session.command = byte;
                session.state = OPTION;
            } else if (byte == SB) {
                session.subnegotiation.clear();
                session.state = SUB;
            }
            break;
        case OPTION:
            negotiate(session, session.command, byte, replies);
            session.state = DATA;
            break;
        case SUB:
            // Bytes beyond the limit are discarded, but parsing goes on to the closing SE, so an
            // endless subnegotiation cannot grow the string.
            if (byte == IAC)
                session.state = SUB_IAC;
            else if (session.subnegotiation.size() < SUBNEGOTIATION_LIMIT)
                session.subnegotiation += c;
            break;
        default: // SUB_IAC
            if (byte == SE) {
                end_subnegotiation(session);
                session.state = DATA;
            } else {
                // Inside a subnegotiation too, a doubled IAC stands for one 255, as in a window
                // 255 columns wide. Another byte after IAC is dropped and collecting goes on.
                if (byte == IAC && session.subnegotiation.size() < SUBNEGOTIATION_LIMIT)
                    session.subnegotiation += c;
                session.state = SUB;
            }
            break;
        }
    }
    return data;
}

std::string telnet_encode(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        out += c;
        // A lone 255 in the data would be read by the caller as the start of a command.
        if (static_cast<unsigned char>(c) == IAC)
            out += c;
    }
    return out;
}

} // namespace kestrel
