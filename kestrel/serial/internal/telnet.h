// The telnet protocol on a caller's socket, as a door sees it: the board has
// negotiated the session already, so the door starts nothing but the
// window size it may ask for, and answers only what the caller asks. Pure: bytes in, data and
// replies out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

constexpr unsigned char TELNET_IAC = 255;
constexpr unsigned char TELNET_DONT = 254;
constexpr unsigned char TELNET_DO = 253;
constexpr unsigned char TELNET_WONT = 252;
constexpr unsigned char TELNET_WILL = 251;
constexpr unsigned char TELNET_SB = 250;
constexpr unsigned char TELNET_SE = 240;

constexpr unsigned char TELNET_BINARY = 0;
constexpr unsigned char TELNET_ECHO = 1;
constexpr unsigned char TELNET_SUPPRESS_GO_AHEAD = 3;
constexpr unsigned char TELNET_NAWS = 31; // negotiate about window size

struct TelnetState {
    enum class Phase : std::uint8_t {
        data,
        command,            // after IAC
        option,             // after IAC and WILL, WONT, DO or DONT
        subnegotiation,     // inside IAC SB ... IAC SE
        subnegotiation_iac, // an IAC inside it
    };
    Phase phase = Phase::data;
    unsigned char verb = 0; // the WILL, WONT, DO or DONT an option follows
    bool after_cr = false;  // a NUL or LF right after a CR is part of the line end
    // Options in force: ours (we WILL), the caller's (they WILL).
    std::array<bool, 256> ours{};
    std::array<bool, 256> theirs{};
    // The door asked for the caller's window size; what the client said.
    bool window_size_asked = false;
    std::int16_t window_columns = 0;
    std::int16_t window_rows = 0;
    std::string subnegotiation; // the bytes of one under way, IAC IAC as one
    bool operator==(const TelnetState&) const = default;
};

// Takes bytes from the caller: appends the data bytes to data (commands,
// negotiation and sub-negotiation removed, IAC IAC as one 0xFF, CR NUL and
// CR LF as one CR) and the answers owed to the caller to replies.
void telnet_receive(TelnetState& state, std::string_view bytes, std::string& data,
                    std::string& replies);

// Appends to requests what asks the caller's client for its window size
// (DO NAWS), once; its answers are taken in by telnet_receive.
void telnet_ask_window_size(TelnetState& state, std::string& requests);

// Appends one data byte as it goes to the caller: 0xFF doubled.
void telnet_append_data(std::string& out, unsigned char byte);

} // namespace kestrel
