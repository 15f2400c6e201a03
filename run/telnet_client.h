// The caller's side of telnet on a telnet line: the door's commands taken
// out of what it sends and answered, the caller's keys sent as a telnet
// client sends them.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace kestrel {

struct TelnetClient {
    enum class State { data, command, option, subnegotiation, subnegotiation_command };
    State state = State::data;
    unsigned char command = 0;
    // Each request answered once, so two ends that both answer never loop.
    std::set<std::pair<unsigned char, unsigned char>> answered;
};

struct TelnetReceived {
    std::string data;    // what the caller's terminal shows
    std::string replies; // what the client answers
};

TelnetReceived telnet_client_receive(TelnetClient& client, std::string_view bytes);

// 0xFF doubled, and Enter (CR) as CR NUL.
std::string telnet_client_keys(std::string_view keys);

} // namespace kestrel
