// A board's loopback port that a door connects to, as ENiGMA's socket mode
// listens for its door: the test plays the board's end of the connection.
#pragma once

#include <string>

namespace kestrel {

class LoopbackListener {
public:
    // host is "127.0.0.1" or "[::1]"; the system picks the port. Throws
    // std::runtime_error when there is no such loopback.
    // backlog 0 with connections left waiting fills the queue: one more
    // connect is then held unanswered, as by a board that takes no more.
    explicit LoopbackListener(const std::string& host, int backlog = 1);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    // "tcp:HOST:PORT", as the door's line value names it.
    std::string line_value() const;
    // The listening descriptor, to poll; -1 once a connection was taken.
    int fd() const { return fd_; }
    // The door's connection when one is waiting (non-blocking), else -1.
    // The listener closes after the first, as the board's does.
    int accept_connection();
    // Stops listening: a door connecting now is refused.
    void close_listener();

private:
    std::string host_;
    int fd_ = -1;
    int port_ = 0;
};

// A connection to 127.0.0.1:port started and not waited for; its descriptor.
int connect_without_waiting(int port);

} // namespace kestrel
