/*
 * Turns one key at a time into an edit of a line its caller owns: editor_read_key polls and
 * normalises a key, editor_take_key judges it, changes the line and echoes it. Nothing is kept
 * between calls, so the loop, the carrier test and any time-out stay with the callers.
 */
#include "kestrel/veldcom/internal/line_editor.h"

#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/output.h"
#include "kestrel/veldcom/text_services.h"

namespace kestrel {

namespace {

constexpr char ESCAPE = '\x1b';
constexpr char TAB = '\t';
constexpr char DELETE = '\x7f';

bool refused(const std::string& key, const std::string& line, long limit)
{
    const char ch = key[0];
    const bool edits = key.size() == 1 && (ch == EDITOR_BACKSPACE || ch == EDITOR_ENTER);
    // With a limit of 8, a character is still taken at size 7; at size 8 only backspace and Enter
    // pass.
    const bool full = static_cast<long>(line.size()) >= limit;
    return key.size() > 1 || (full && !edits) || ch == COLOUR_CODE || ch == ESCAPE || ch == TAB;
}

void echo_key(std::string_view mask, const std::string& key)
{
    if (mask.empty())
        door_print(key); // Enter echoes as a lone CR, not a line end
    else if (key[0] == EDITOR_ENTER)
        door_newline();
    else
        door_print(mask);
}

} // namespace

std::string editor_read_key()
{
    std::string key = door_inkey();
    if (key.size() == 1 && key[0] == DELETE)
        key[0] = EDITOR_BACKSPACE;
    return key;
}

EditorStep editor_take_key(std::string& line, const std::string& key, std::string_view mask,
                           long limit)
{
    if (refused(key, line, limit))
        return EditorStep::refused;
    if (key[0] == EDITOR_BACKSPACE) {
        // Backspace on an empty line counts as taken but erases nothing, so the prompt before the
        // field stays.
        if (!line.empty()) {
            line.pop_back();
            erase_back(1);
        }
        return EditorStep::taken;
    }
    const bool enter = key[0] == EDITOR_ENTER;
    if (!enter)
        line += key;
    echo_key(mask, key);
    return enter ? EditorStep::ended : EditorStep::taken;
}

} // namespace kestrel
