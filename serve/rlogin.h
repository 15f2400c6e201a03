// The rlogin protocol (RFC 1282) as a server speaks it: the client's
// handshake, and the window-size messages a client may send in band.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

// The handshake: "\0" client-user-name "\0" server-user-name "\0"
// terminal-type "/" speed "\0".
struct RloginHandshake {
    std::string client_user;
    std::string server_user;
    std::string terminal; // before the "/"
    int speed = 0;        // 0 when none was given
};

enum class HandshakeState { incomplete, complete, malformed };

// The fields of each part, as RFC 1282 and the BSD servers bound them.
constexpr std::size_t RLOGIN_HANDSHAKE_LIMIT = 1024;

// Looks at the bytes received so far; once complete, consumed says how many
// of them the handshake took (the rest is the caller's first input).
HandshakeState parse_rlogin_handshake(const std::string& received, RloginHandshake& handshake,
                                      std::size_t& consumed);

// The door chosen in the terminal type, as Synchronet's rlogin gateway
// writes it ("xtrn=CODE"); empty when it names none.
std::string door_code_in_terminal(const std::string& terminal);

// Takes the in-band window-size messages (FF FF 's' 's' and 8 bytes) out of
// a stream of the caller's bytes, keeping a part message for the next piece.
struct WindowSizeFilter {
    std::string held;
};
std::string filter_window_size(WindowSizeFilter& filter, const std::string& bytes);

} // namespace kestrel
