// What kestrel-serve reads from a caller before the door, in pieces of any
// length: the rlogin handshake (never more than its limit is held), the
// window-size messages (the result does not depend on the cut), the telnet
// decoder's answers (whole commands only), and the caller's name (never a
// path, never a control byte).
#include "serve/callers.h"
#include "serve/rlogin.h"
#include "serve/telnet.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

using namespace kestrel;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void check_name(const std::string& raw)
{
    const std::string name = clean_caller_name(raw);
    check(name.size() <= CALLER_NAME_LENGTH);
    check(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);
    check(name.empty() || (name.front() != '.' && name.front() != ' ' && name.back() != ' '));
    for (const char c : name)
        check(c >= ' ' && c <= '~');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    const std::size_t cut = provider.ConsumeIntegralInRange<std::size_t>(0, size);
    const std::string bytes = provider.ConsumeRemainingBytesAsString();
    const std::size_t split = std::min(cut, bytes.size());

    RloginHandshake handshake;
    std::size_t consumed = 0;
    const HandshakeState state = parse_rlogin_handshake(bytes, handshake, consumed);
    if (state == HandshakeState::complete) {
        check(consumed <= bytes.size() && consumed <= RLOGIN_HANDSHAKE_LIMIT);
        check_name(handshake.client_user);
        check_name(handshake.server_user);
    } else if (state == HandshakeState::incomplete) {
        check(bytes.size() <= RLOGIN_HANDSHAKE_LIMIT);
    }

    WindowSizeFilter whole;
    WindowSizeFilter pieces;
    const std::string at_once = filter_window_size(whole, bytes) + whole.held;
    const std::string in_two = filter_window_size(pieces, bytes.substr(0, split)) +
                               filter_window_size(pieces, bytes.substr(split)) + pieces.held;
    check(at_once == in_two);
    check(at_once.size() <= bytes.size());

    TelnetSession session;
    std::string replies;
    const std::string decoded = telnet_decode(session, bytes, replies);
    check(decoded.size() <= bytes.size());
    check(replies.size() % 3 == 0);
    for (std::size_t at = 0; at < replies.size(); at += 3)
        check(static_cast<unsigned char>(replies[at]) == 255);
    return 0;
}
