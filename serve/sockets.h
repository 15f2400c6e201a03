// The server's sockets: its listeners (its own, or systemd's through
// LISTEN_FDS) and what it needs of a caller's connection.
#pragma once

#include "serve/config.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel {

struct ListeningSocket {
    int fd = -1;
    Protocol protocol = Protocol::rlogin;
    std::string where; // "127.0.0.1:5513", for the log
};

// systemd's sockets when LISTEN_FDS is for this process (each named rlogin
// or telnet by FileDescriptorName=, or else by its port among the
// configured listeners), and the configured listeners otherwise. Throws
// std::runtime_error naming the listener that failed.
std::vector<ListeningSocket> open_listeners(const ServerConfig& config);

struct Peer {
    std::vector<std::uint8_t> address; // 4 bytes for IPv4, IPv4-mapped included
    std::string text;                  // for the log
};

// A waiting caller, non-blocking and close-on-exec; -1 when none.
int accept_caller(const ListeningSocket& listener, Peer& peer);

void set_blocking(int fd, bool blocking);

// Writes what the socket takes now; the rest stays in pending. False once
// the peer is gone.
bool send_pending(int fd, std::string& pending);

} // namespace kestrel
