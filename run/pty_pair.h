// A pseudo-terminal pair standing in for the caller's modem line: the door
// drives the slave, the test (or kestrel-run) plays the caller on the master.
#pragma once

#include <string>
#include <string_view>

#include <termios.h>

namespace kestrel {

class PtyPair {
public:
    // The slave starts cooked (echo, line editing, CR to LF, XON/XOFF,
    // HUPCL, PARODD) at 4800 bit/s, so every change the door makes shows.
    // The kernel keeps a pty at 8 data bits without parity whatever is set;
    // PARODD and CSTOPB do show.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slave_name() const { return slave_name_; }
    int master() const { return master_; }
    // The test's own descriptor of the slave: a door started with it as its
    // standard input/output shares its open file (and so its flags).
    int slave() const { return slave_; }

    // The settings on the slave as the door left them.
    termios slave_settings() const;
    // As the pair started.
    const termios& initial_settings() const { return initial_; }

    void send(std::string_view bytes);
    // What the door sent, collected until nothing more came for quiet_ms.
    std::string receive(int quiet_ms = 100);
    // The caller hangs up: the master is closed.
    void hang_up();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
    termios initial_{};
};

} // namespace kestrel
