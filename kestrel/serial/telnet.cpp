#include "kestrel/serial/internal/telnet.h"

#include <algorithm>

namespace kestrel {

namespace {

using Phase = TelnetState::Phase;

// What the door agrees to: it echoes and suppresses go-ahead itself, and
// both sides may send 8-bit bytes (code page 437 needs them).
bool we_may(unsigned char option)
{
    return option == TELNET_ECHO || option == TELNET_SUPPRESS_GO_AHEAD || option == TELNET_BINARY;
}

bool they_may(unsigned char option)
{
    return option == TELNET_SUPPRESS_GO_AHEAD || option == TELNET_BINARY;
}

void reply(std::string& replies, unsigned char verb, unsigned char option)
{
    replies.push_back(static_cast<char>(TELNET_IAC));
    replies.push_back(static_cast<char>(verb));
    replies.push_back(static_cast<char>(option));
}

// One side of an option. A request for the state already in force gets no
// answer, so two ends that both answer cannot loop; switching off is always
// agreed to; switching on is agreed to only where allowed, refused elsewhere.
void request(std::string& replies, bool& in_force, bool allowed, bool wants_on,
             unsigned char agree_on, unsigned char agree_off, unsigned char option)
{
    if (wants_on == in_force)
        return;
    if (wants_on && !allowed) {
        reply(replies, agree_off, option);
        return;
    }
    in_force = wants_on;
    reply(replies, wants_on ? agree_on : agree_off, option);
}

void negotiate(TelnetState& state, unsigned char option, std::string& replies)
{
    // The door asked for it: the client's WILL is the answer, and a WONT
    // ends it without one.
    if (option == TELNET_NAWS && state.window_size_asked &&
        (state.verb == TELNET_WILL || state.verb == TELNET_WONT)) {
        state.theirs[option] = state.verb == TELNET_WILL;
        return;
    }
    switch (state.verb) {
    case TELNET_DO:
    case TELNET_DONT:
        request(replies, state.ours[option], we_may(option), state.verb == TELNET_DO, TELNET_WILL,
                TELNET_WONT, option);
        break;
    default:
        request(replies, state.theirs[option], they_may(option), state.verb == TELNET_WILL,
                TELNET_DO, TELNET_DONT, option);
        break;
    }
}

void take_data(TelnetState& state, unsigned char byte, std::string& data)
{
    const bool line_end_tail = state.after_cr && (byte == '\0' || byte == '\n');
    state.after_cr = byte == '\r';
    if (!line_end_tail)
        data.push_back(static_cast<char>(byte));
}

// The byte after an IAC.
void take_command(TelnetState& state, unsigned char byte, std::string& data)
{
    state.phase = Phase::data;
    if (byte == TELNET_IAC) {
        take_data(state, byte, data);
    } else if (byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO ||
               byte == TELNET_DONT) {
        state.verb = byte;
        state.phase = Phase::option;
    } else if (byte == TELNET_SB) {
        state.phase = Phase::subnegotiation;
    }
    // Every other command (NOP, go-ahead, break, interrupt ...) is dropped.
}

// Longer than any sub-negotiation the door reads: the rest is not kept.
constexpr std::size_t LONGEST_SUBNEGOTIATION = 16;
constexpr std::size_t WINDOW_SIZE_BYTES = 5; // NAWS and two 16-bit numbers

void keep_subnegotiation_byte(TelnetState& state, unsigned char byte)
{
    if (state.subnegotiation.size() < LONGEST_SUBNEGOTIATION)
        state.subnegotiation.push_back(static_cast<char>(byte));
}

std::int16_t sixteen_bits(unsigned char high, unsigned char low)
{
    return static_cast<std::int16_t>(std::min(high * 256 + low, 32767));
}

void end_subnegotiation(TelnetState& state)
{
    const std::string& sub = state.subnegotiation;
    if (state.window_size_asked && sub.size() == WINDOW_SIZE_BYTES &&
        static_cast<unsigned char>(sub[0]) == TELNET_NAWS) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(sub[at]); };
        state.window_columns = sixteen_bits(byte(1), byte(2));
        state.window_rows = sixteen_bits(byte(3), byte(4));
    }
    state.subnegotiation.clear();
}

} // namespace

void telnet_ask_window_size(TelnetState& state, std::string& requests)
{
    if (state.window_size_asked)
        return;
    state.window_size_asked = true;
    reply(requests, TELNET_DO, TELNET_NAWS);
}

void telnet_receive(TelnetState& state, std::string_view bytes, std::string& data,
                    std::string& replies)
{
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state.phase) {
        case Phase::data:
            if (byte == TELNET_IAC)
                state.phase = Phase::command;
            else
                take_data(state, byte, data);
            break;
        case Phase::command:
            take_command(state, byte, data);
            break;
        case Phase::option:
            negotiate(state, byte, replies);
            state.phase = Phase::data;
            break;
        case Phase::subnegotiation:
            if (byte == TELNET_IAC)
                state.phase = Phase::subnegotiation_iac;
            else
                keep_subnegotiation_byte(state, byte);
            break;
        case Phase::subnegotiation_iac:
            if (byte == TELNET_SE) {
                state.phase = Phase::data;
                end_subnegotiation(state);
            } else if (byte == TELNET_IAC) {
                state.phase = Phase::subnegotiation;
                keep_subnegotiation_byte(state, byte);
            } else {
                state.subnegotiation.clear();
                // A command inside: the sub-negotiation was never ended, and
                // the caller's keys must not all vanish into it.
                take_command(state, byte, data);
            }
            break;
        }
    }
}

void telnet_append_data(std::string& out, unsigned char byte)
{
    out.push_back(static_cast<char>(byte));
    if (byte == TELNET_IAC)
        out.push_back(static_cast<char>(TELNET_IAC));
}

} // namespace kestrel
