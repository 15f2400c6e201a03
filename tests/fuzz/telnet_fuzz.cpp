// The telnet option parser on a caller's socket: bytes in pieces of any
// length. The result must not depend on how the bytes were cut; every reply
// is one whole IAC verb option answering a request of the caller; no byte of
// data comes from nowhere.
#include "fuzz/fuzz_support.h"
#include "kestrel/serial/internal/telnet.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

using namespace kestrel;

namespace {

bool is_verb(unsigned char byte)
{
    return byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO || byte == TELNET_DONT;
}

bool replies_are_whole_answers(const std::string& replies)
{
    if (replies.size() % 3 != 0)
        return false;
    for (std::size_t at = 0; at < replies.size(); at += 3)
        if (static_cast<unsigned char>(replies[at]) != TELNET_IAC ||
            !is_verb(static_cast<unsigned char>(replies[at + 1])))
            return false;
    return true;
}

// IAC and a verb side by side, counted as if every IAC began a command: at
// least as many as the requests the bytes really hold.
std::size_t most_requests(const std::string& bytes)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at + 1 < bytes.size(); ++at)
        if (static_cast<unsigned char>(bytes[at]) == TELNET_IAC &&
            is_verb(static_cast<unsigned char>(bytes[at + 1])))
            ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const CutInput cut = fuzz_cut_input(input);
    const std::string& whole = cut.whole;
    fuzz_one_input([&] {
        TelnetState at_once;
        std::string data_at_once;
        std::string replies_at_once;
        telnet_receive(at_once, whole, data_at_once, replies_at_once);

        TelnetState in_pieces;
        std::string data_in_pieces;
        std::string replies_in_pieces;
        for (const std::string& piece : cut.pieces)
            telnet_receive(in_pieces, piece, data_in_pieces, replies_in_pieces);

        fuzz_require(data_in_pieces == data_at_once && replies_in_pieces == replies_at_once,
                     "the bytes mean the same however they were cut");
        fuzz_require(replies_are_whole_answers(replies_at_once),
                     "every reply is IAC, a verb and an option");
        fuzz_require(replies_at_once.size() / 3 <= most_requests(whole),
                     "the door answers only what the caller asks");
        fuzz_require(data_at_once.size() <= whole.size(), "no data comes from nowhere");
    });
    return 0;
}
