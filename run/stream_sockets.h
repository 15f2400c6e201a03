// A connected pair of stream sockets standing in for a caller a board hands
// over as a socket: the door gets one end, the test plays the caller on the
// other. Both ends are close-on-exec, so a door started by the test holds
// only the end it is given.
#pragma once

namespace kestrel {

class StreamSockets {
public:
    enum class Kind { unix_pair, loopback_tcp };

    explicit StreamSockets(Kind kind);
    ~StreamSockets();
    StreamSockets(const StreamSockets&) = delete;
    StreamSockets& operator=(const StreamSockets&) = delete;

    int door_end() const { return door_; }
    int caller_end() const { return caller_; }

    // The caller hangs up: its end is closed.
    void hang_up();

private:
    int door_ = -1;
    int caller_ = -1;
};

} // namespace kestrel
