// The telnet protocol as the server speaks it to a caller: the options it
// offers (binary both ways, echo, suppress go-ahead, window size), the
// caller's answers, and commands taken out of the caller's bytes.
#pragma once

#include <bitset>
#include <string>

namespace kestrel {

struct TelnetSession {
    int state = 0;
    int command = 0;
    std::string subnegotiation;
    std::bitset<256> ours;   // options on at the server's side
    std::bitset<256> theirs; // options on at the caller's side
    int columns = 0;         // from the window-size option, 0 until told
    int rows = 0;
};

// What the server sends as a caller connects, and marks as on.
std::string telnet_offer(TelnetSession& session);

// The caller's data bytes in bytes; answers to the caller's requests are
// appended to replies.
std::string telnet_decode(TelnetSession& session, const std::string& bytes, std::string& replies);

// Data for the caller with IAC doubled.
std::string telnet_encode(const std::string& bytes);

} // namespace kestrel
