// The loop that plays a file to both screens, for show_text_file,
// show_screen_file and the hotkey menu.
#pragma once

#include <functional>
#include <string>

namespace kestrel {

struct FilePlayEnd {
    bool whole = false; // the file was shown to its end
    std::string key;    // the key that stopped it, if one did
};

// Plays the file as show_text_file does. Each key typed meanwhile is
// handed to stops, and used up: true stops the file there. more_rows above
// 1 pauses with the "more" prompt after each more_rows - 1 lines.
FilePlayEnd play_file(const std::string& name, const std::function<bool(const std::string&)>& stops,
                      int more_rows);

} // namespace kestrel
