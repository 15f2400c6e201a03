// The telnet protocol's command and option codes (RFC 854, 856, 857, 858,
// 1073), for the two telnet peers beside the door: kestrel-run's client and
// kestrel-serve's server.
#pragma once

namespace kestrel::telnet {

constexpr unsigned char IAC = 255;
constexpr unsigned char DONT = 254;
constexpr unsigned char DO = 253;
constexpr unsigned char WONT = 252;
constexpr unsigned char WILL = 251;
constexpr unsigned char SB = 250;
constexpr unsigned char SE = 240;

constexpr unsigned char BINARY = 0;
constexpr unsigned char ECHO = 1;
constexpr unsigned char SUPPRESS_GO_AHEAD = 3;
constexpr unsigned char NAWS = 31;

} // namespace kestrel::telnet
