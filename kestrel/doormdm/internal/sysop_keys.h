// The sysop's Alt keys, acting at every wait of a door_run door in a remote
// run: Alt-H hangs the caller up, Alt-C opens the chat, Alt-U and Alt-D give
// and take 5 minutes, Alt-S writes the sysop snapshot. The status line's
// right end says for a moment what a key did.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

constexpr std::int32_t SYSOP_TIME_STEP_SECONDS = 5 * 60;
// The snapshot Alt-S writes in the node's folder when KESTREL_SCREEN_DUMP
// names no file.
constexpr const char* SYSOP_SNAPSHOT_FILE = "kestrel-snapshot.txt";

// True when key is one of the sysop's keys; it has then been acted on.
bool act_on_sysop_key(const std::string& key);

// Where Alt-S writes the snapshot.
std::string sysop_snapshot_path();

} // namespace kestrel
