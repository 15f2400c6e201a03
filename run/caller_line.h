// The caller's line kestrel-run gives the door, and its own end of it.
#pragma once

#include "board/board_side.h"
#include "run/pty_pair.h"
#include "run/run_options.h"
#include "run/stream_sockets.h"

#include <optional>
#include <string>

namespace kestrel {

struct CallerLine {
    LineKind kind = LineKind::pty;
    std::optional<PtyPair> pty;           // pty, stdio
    std::optional<StreamSockets> sockets; // socket, telnet
    int listener = -1;                    // tcp: the port the door connects to
    int connection = -1;                  // tcp: the door's connection, once made
    std::string value;                    // as KESTREL_LINE names it
    Door32Line door32;                    // as DOOR32.SYS names it
};

// Throws std::runtime_error when the system gives no pty or socket.
void open_caller_line(LineKind kind, CallerLine& line);
// The end the door inherits: at LINE_HANDLE, or as standard input, output
// and error for stdio; none for tcp.
DoorLine door_end_of(const CallerLine& line);
// kestrel-run's end, -1 while a tcp door has not connected or once hung up.
int caller_end_of(const CallerLine& line);
// A tcp door's connection, when one is waiting.
void accept_door_connection(CallerLine& line);
// The caller hangs up: kestrel-run's end is closed.
void hang_up_line(CallerLine& line);

} // namespace kestrel
