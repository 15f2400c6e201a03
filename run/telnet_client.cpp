/*
 * Plays the client end of a telnet connection: a byte-at-a-time state machine splits what arrives
 * into terminal data and commands, and builds the replies to option requests. Its state lives in
 * the TelnetClient passed in, so a command cut between two reads resumes with the next one,
 * provided each call gets the same object. The key encoder for the other direction keeps no state.
 */
#include "run/telnet_client.h"
#include "board/telnet_codes.h"

namespace kestrel {

namespace {

using namespace telnet;

// Its window as NAWS tells it: 80 columns, 25 rows.
const std::string WINDOW_SIZE = {
    static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(NAWS), 0, 80, 0, 25,
    static_cast<char>(IAC), static_cast<char>(SE)};

// A client lets the server echo and drop go-ahead, and tells its window size
// when asked; it offers nothing else of its own (no terminal type).
std::string answer(unsigned char command, unsigned char option)
{
    unsigned char reply = 0;
    if (command == WILL)
        reply = option == ECHO || option == SUPPRESS_GO_AHEAD ? DO : DONT;
    else if (command == DO)
        reply = option == NAWS ? WILL : WONT;
    else
        return {}; // WONT and DONT need no answer
    std::string sent = {static_cast<char>(IAC), static_cast<char>(reply),
                        static_cast<char>(option)};
    // DO NAWS gets IAC WILL NAWS and, right behind it, the block IAC SB NAWS 0 80 0 25 IAC SE,
    // each dimension two bytes, high byte first.
    if (command == DO && option == NAWS)
        sent += WINDOW_SIZE;
    return sent;
}

} // namespace

TelnetReceived telnet_client_receive(TelnetClient& client, std::string_view bytes)
{
    using State = TelnetClient::State;
    TelnetReceived received;
    for (char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        switch (client.state) {
        case State::data:
            if (code == IAC)
                client.state = State::command;
            else
                received.data.push_back(byte);
            break;
        case State::command:
            client.state = State::data;
            if (code == IAC) {
                // A doubled IAC is one data byte 0xFF.
                received.data.push_back(byte);
            } else if (code == SB) {
                client.state = State::subnegotiation;
            } else if (code >= WILL) {
                // IAC was dealt with above, so what remains is WILL, WONT, DO or DONT, whose
                // option byte comes next; lower commands end here without a reply.
                client.command = code;
                client.state = State::option;
            }
            break;
        case State::option:
            client.state = State::data;
            if (client.answered.insert({client.command, code}).second)
                received.replies += answer(client.command, code);
            break;
        case State::subnegotiation:
            if (code == IAC)
                client.state = State::subnegotiation_command;
            break;
        case State::subnegotiation_command:
            // Only IAC SE ends the block; a doubled IAC inside it goes back to skipping.
            client.state = code == SE ? State::data : State::subnegotiation;
            break;
        }
    }
    return received;
}

std::string telnet_client_keys(std::string_view keys)
{
    std::string sent;
    for (char key : keys) {
        sent.push_back(key);
        if (static_cast<unsigned char>(key) == IAC)
            sent.push_back(key);
        else if (key == '\r')
            sent.push_back('\0');
    }
    return sent;
}

} // namespace kestrel
