/*
 * Reads the start of an rlogin connection and takes window-size messages out of what follows. The
 * parser keeps no state and is given all bytes so far until it reports complete or malformed. The
 * filter does keep state, so one WindowSizeFilter must stay with one stream.
 */
#include "serve/rlogin.h"

#include <cctype>
#include <strings.h>

namespace kestrel {

namespace {

constexpr std::size_t WINDOW_SIZE_MESSAGE = 12;
const std::string WINDOW_SIZE_MAGIC("\xFF\xFFss", 4);

// A speed the client names: digits only, and no more than a modem's rates go.
int speed_of(const std::string& text)
{
    // Seven digits at most keep the sum within an int, 9999999 being the largest. Empty text is
    // refused too, so "vt100/" is malformed while "vt100" gives speed 0.
    if (text.empty() || text.size() > 7)
        return -1;
    int speed = 0;
    for (const unsigned char c : text) {
        if (std::isdigit(c) == 0)
            return -1;
        speed = speed * 10 + (c - '0');
    }
    return speed;
}

} // namespace

HandshakeState parse_rlogin_handshake(const std::string& received, RloginHandshake& handshake,
                                      std::size_t& consumed)
{
    if (received.empty())
        return HandshakeState::incomplete;
    if (received[0] != '\0')
        return HandshakeState::malformed;
    std::string fields[3];
    std::size_t at = 1;
    for (std::string& field : fields) {
        const std::size_t end = received.find('\0', at);
        // A missing NUL means that more may come, unless the limit is already passed: a client
        // that never ends its fields is cut off there.
        if (end == std::string::npos)
            return received.size() > RLOGIN_HANDSHAKE_LIMIT ? HandshakeState::malformed
                                                            : HandshakeState::incomplete;
        field = received.substr(at, end - at);
        at = end + 1;
    }
    if (at > RLOGIN_HANDSHAKE_LIMIT)
        return HandshakeState::malformed;
    handshake.client_user = fields[0];
    handshake.server_user = fields[1];
    // The last slash parts type from speed: "xtrn=CODE/38400" gives "xtrn=CODE" and 38400. Without
    // a slash, substr takes the whole field.
    const std::size_t slash = fields[2].rfind('/');
    handshake.terminal = fields[2].substr(0, slash);
    handshake.speed = 0;
    if (slash != std::string::npos) {
        handshake.speed = speed_of(fields[2].substr(slash + 1));
        if (handshake.speed < 0)
            return HandshakeState::malformed;
    }
    consumed = at;
    return HandshakeState::complete;
}

std::string door_code_in_terminal(const std::string& terminal)
{
    constexpr std::size_t PREFIX = 5;
    if (terminal.size() <= PREFIX || strncasecmp(terminal.c_str(), "xtrn=", PREFIX) != 0)
        return {};
    return terminal.substr(PREFIX);
}

std::string filter_window_size(WindowSizeFilter& filter, const std::string& bytes)
{
    // Held bytes go in front of the new piece, so a message cut anywhere is still recognised. "ab"
    // FF passes on "ab" and holds FF; if FF "ss", 8 bytes and "c" come next, only "c" is passed
    // on.
    std::string in = filter.held + bytes;
    filter.held.clear();
    std::string out;
    std::size_t at = 0;
    while (at < in.size()) {
        const std::size_t magic = in.find('\xFF', at);
        if (magic == std::string::npos) {
            out.append(in, at, std::string::npos);
            break;
        }
        out.append(in, at, magic - at);
        const std::string rest = in.substr(magic, WINDOW_SIZE_MAGIC.size());
        if (rest == WINDOW_SIZE_MAGIC) {
            if (in.size() - magic < WINDOW_SIZE_MESSAGE) {
                filter.held = in.substr(magic);
                break;
            }
            at = magic + WINDOW_SIZE_MESSAGE;
        } else if (WINDOW_SIZE_MAGIC.compare(0, rest.size(), rest) == 0) {
            // The start of a message, or a lone FF at the end: wait for more.
            filter.held = rest;
            break;
        } else {
            // This FF is plain data. The search resumes one byte later, as the next FF may begin a
            // real message.
            out += '\xFF';
            at = magic + 1;
        }
    }
    return out;
}

} // namespace kestrel
