// The door's one page: the caller's record, the board's networks and a
// quote, drawn on both screens; a key ends the door.
#pragma once

#include <array>
#include <cstddef>
#include <string>

constexpr std::size_t CHAIN_ITEM_COUNT = 35;
constexpr const char* NO_ANSI_TEXT = "I'm sorry you need Ansi to use this program";
constexpr const char* STATS_KEY_PROMPT = "\x03"
                                         "3-=\x03"
                                         "2<<\x03"
                                         "7SLAP THAT KEY\x03"
                                         "2>>\x03"
                                         "3=-";

// Items 1 to 35 of CHAIN.TXT in the drop-file directory, at indexes 0 to 34,
// read by the item rule.
using ChainItems = std::array<std::string, CHAIN_ITEM_COUNT>;
ChainItems read_chain_items();

// Where the page's CHAIN.TXT comes from. Beside another drop file (DOOR.SYS,
// DORINFO1.DEF, DOOR32.SYS) it may be one an earlier call left: it is this
// caller's only when its handle or real name is the drop file's user name.
enum class ChainTxtOrigin {
    this_call, // the drop file itself, or the node's own copy
    maybe_earlier_call,
};

// Item 14 "1" shows as the word ANSI, each letter in its own colour; any
// other value unchanged.
std::string screen_value(const std::string& ansi_item);

// Never returns: ends the door after the caller's key, or right away for a
// caller without ANSI. error_stage tells the fatal error report how far the
// page got: "2" while CHAIN.TXT is read, "1" from the networks on. Another
// caller's CHAIN.TXT fails as a missing one does.
[[noreturn]] void show_statistics_screen(ChainTxtOrigin chain_origin, std::string& error_stage);
