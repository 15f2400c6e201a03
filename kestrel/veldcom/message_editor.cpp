#include "kestrel/veldcom/message_editor.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/veldcom/ansi.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/internal/ansi.h"
#include "kestrel/veldcom/internal/keys.h"
#include "kestrel/veldcom/internal/line_editor.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/output.h"
#include "kestrel/veldcom/text_services.h"

#include <algorithm>
#include <string_view>

namespace kestrel {

namespace {

using Lines = std::vector<std::string>;

constexpr char ENTER = '\r';
constexpr char BACKSPACE = '\b';
constexpr char BLANK = ' ';

// The editor's next key from either side, after a wait that keeps every
// rule a wait keeps; empty when the caller is gone and a trap let the door
// go on.
std::string next_key()
{
    for (;;) {
        if (!carrier_check(door.trap_events))
            return "";
        std::string key = editor_read_key();
        if (!key.empty())
            return key;
        idle_until(NO_DEADLINE);
    }
}

bool typeable(const std::string& key)
{
    return key.size() == 1 && static_cast<unsigned char>(key[0]) >= ' ' && key[0] != '\x7f';
}

void check_area(const MessageArea& area)
{
    if (area.top < 1 || area.bottom > LAST_WINDOW_ROW || area.top > area.bottom ||
        area.max_lines < 1 || area.width < 1 || area.width > MESSAGE_WIDTH)
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
}

// The lines as a message keeps them: none past max_lines, none longer than
// the width, no empty ones at the end.
Lines trimmed_message(Lines lines, const MessageArea& area)
{
    lines.resize(std::min(lines.size(), static_cast<std::size_t>(area.max_lines)));
    for (std::string& line : lines)
        line.resize(std::min(line.size(), static_cast<std::size_t>(area.width)));
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Where a line too long for width breaks: after its last blank within the
// width (the blank stays on the line), or at the width for one long word.
std::size_t wrap_point(const std::string& line, std::size_t width)
{
    const std::size_t blank = line.rfind(BLANK, width - 1);
    return blank == std::string::npos || blank == 0 ? width : blank + 1;
}

// The full-screen editor for ANSI callers.
struct ScreenEditor {
    MessageArea area;
    Lines lines;
    std::size_t line = 0;   // the cursor's line
    std::size_t column = 0; // and column, from 0
    std::size_t view_top = 0;
    bool overwrite = false;
    // Where the caller's cursor stands, to spare a sequence when it is
    // already there (row 0: not known).
    int shown_row = 0;
    int shown_column = 0;
};

std::size_t area_rows(const ScreenEditor& editor)
{
    const int rows = editor.area.bottom - editor.area.top + 1;
    return static_cast<std::size_t>(rows);
}

std::size_t width_of(const ScreenEditor& editor)
{
    return static_cast<std::size_t>(editor.area.width);
}

bool full(const ScreenEditor& editor)
{
    return editor.lines.size() >= static_cast<std::size_t>(editor.area.max_lines);
}

void move_shown_cursor(ScreenEditor& editor, int row, int column)
{
    if (row == editor.shown_row && column == editor.shown_column)
        return;
    door_locate(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
    editor.shown_row = row;
    editor.shown_column = column;
}

std::string_view text_at(const Lines& lines, std::size_t index)
{
    return index < lines.size() ? std::string_view(lines[index]) : std::string_view();
}

// Brings one row from what it showed to what it shows now: the text from
// the first column that differs, blanks over what is left of the old.
void repaint_row(ScreenEditor& editor, int row, std::string_view was, std::string_view now)
{
    std::size_t from = 0;
    while (from < was.size() && from < now.size() && was[from] == now[from])
        ++from;
    if (from == was.size() && from == now.size())
        return;
    move_shown_cursor(editor, row, static_cast<int>(from) + 1);
    std::string bytes(now.substr(std::min(from, now.size())));
    const std::size_t end = std::max(from, now.size());
    if (was.size() > end)
        bytes.append(was.size() - end, BLANK);
    door_print(bytes);
    editor.shown_column += static_cast<int>(bytes.size());
}

void scroll_to_cursor(ScreenEditor& editor)
{
    const std::size_t rows = area_rows(editor);
    if (editor.line < editor.view_top)
        editor.view_top = editor.line;
    else if (editor.line >= editor.view_top + rows)
        editor.view_top = editor.line - rows + 1;
}

// Both screens brought from the lines as they were (seen from was_top) to
// the lines now, and the cursor put where the editor's is.
void repaint(ScreenEditor& editor, const Lines& was, std::size_t was_top)
{
    scroll_to_cursor(editor);
    for (std::size_t i = 0; i < area_rows(editor); ++i) {
        const int row = editor.area.top + static_cast<int>(i);
        repaint_row(editor, row, text_at(was, was_top + i),
                    text_at(editor.lines, editor.view_top + i));
    }
    move_shown_cursor(editor, editor.area.top + static_cast<int>(editor.line - editor.view_top),
                      static_cast<int>(editor.column) + 1);
}

// A line past the width: its end (the last word, or what does not fit of
// one long word) goes on to a new line below; false when the message has
// no line left for it.
bool wrap_line(ScreenEditor& editor)
{
    std::string& text = editor.lines[editor.line];
    if (text.size() <= width_of(editor))
        return true;
    if (full(editor))
        return false;
    const std::size_t point = wrap_point(text, width_of(editor));
    std::string rest = text.substr(point);
    text.resize(point);
    editor.lines.insert(editor.lines.begin() + static_cast<long>(editor.line) + 1, rest);
    if (editor.column >= point) {
        editor.column -= point;
        ++editor.line;
    }
    return true;
}

bool type_character(ScreenEditor& editor, char ch)
{
    std::string& text = editor.lines[editor.line];
    if (editor.overwrite && editor.column < text.size())
        text[editor.column] = ch;
    else
        text.insert(editor.column, 1, ch);
    ++editor.column;
    return wrap_line(editor);
}

bool split_line(ScreenEditor& editor)
{
    if (full(editor))
        return false;
    std::string& text = editor.lines[editor.line];
    std::string rest = text.substr(editor.column);
    text.resize(editor.column);
    editor.lines.insert(editor.lines.begin() + static_cast<long>(editor.line) + 1, rest);
    ++editor.line;
    editor.column = 0;
    return true;
}

// The line after `first` joined onto it, when the two fit in the width.
bool join_lines(ScreenEditor& editor, std::size_t first)
{
    if (first + 1 >= editor.lines.size() ||
        editor.lines[first].size() + editor.lines[first + 1].size() > width_of(editor))
        return false;
    editor.line = first;
    editor.column = editor.lines[first].size();
    editor.lines[first] += editor.lines[first + 1];
    editor.lines.erase(editor.lines.begin() + static_cast<long>(first) + 1);
    return true;
}

bool rub_out_left(ScreenEditor& editor)
{
    if (editor.column == 0)
        return editor.line > 0 && join_lines(editor, editor.line - 1);
    editor.lines[editor.line].erase(--editor.column, 1);
    return true;
}

bool rub_out_here(ScreenEditor& editor)
{
    std::string& text = editor.lines[editor.line];
    if (editor.column == text.size())
        return join_lines(editor, editor.line);
    text.erase(editor.column, 1);
    return true;
}

void move_to_line(ScreenEditor& editor, std::size_t line)
{
    editor.line = line;
    editor.column = std::min(editor.column, editor.lines[line].size());
}

// A movement key: true when key was one.
bool move(ScreenEditor& editor, const std::string& key)
{
    const std::size_t length = editor.lines[editor.line].size();
    if (key == KEY_UP) {
        if (editor.line > 0)
            move_to_line(editor, editor.line - 1);
    } else if (key == KEY_DOWN) {
        if (editor.line + 1 < editor.lines.size())
            move_to_line(editor, editor.line + 1);
    } else if (key == KEY_LEFT) {
        if (editor.column > 0)
            --editor.column;
        else if (editor.line > 0)
            editor.column = editor.lines[--editor.line].size();
    } else if (key == KEY_RIGHT) {
        if (editor.column < length)
            ++editor.column;
        else if (editor.line + 1 < editor.lines.size()) {
            ++editor.line;
            editor.column = 0;
        }
    } else if (key == KEY_HOME) {
        editor.column = 0;
    } else if (key == KEY_END) {
        editor.column = length;
    } else {
        return false;
    }
    return true;
}

// An editing key; false when it did nothing (the caller hears a bell).
bool edit(ScreenEditor& editor, const std::string& key)
{
    if (move(editor, key))
        return true;
    if (key == KEY_INSERT) {
        editor.overwrite = !editor.overwrite;
        return true;
    }
    if (key == KEY_DELETE)
        return rub_out_here(editor);
    if (key.size() != 1)
        return false;
    if (key[0] == ENTER)
        return split_line(editor);
    if (key[0] == BACKSPACE)
        return rub_out_left(editor);
    return typeable(key) && type_character(editor, key[0]);
}

EditedMessage edit_on_screen(const MessageArea& area, Lines text)
{
    ScreenEditor editor{area, std::move(text)};
    if (editor.lines.empty())
        editor.lines.emplace_back();
    editor.view_top =
        editor.lines.size() > area_rows(editor) ? editor.lines.size() - area_rows(editor) : 0;
    editor.line = editor.lines.size() - 1;
    editor.column = editor.lines.back().size();
    repaint(editor, {}, 0);
    for (;;) {
        const std::string key = next_key();
        if (key.empty())
            return {};
        if (key.size() == 1 && key[0] == MESSAGE_SAVE_KEY)
            return {true, trimmed_message(std::move(editor.lines), area)};
        if (key.size() == 1 && key[0] == MESSAGE_ABORT_KEY)
            return {};
        const ScreenEditor before = editor;
        if (!edit(editor, key)) {
            editor = before;
            door_beep();
        }
        repaint(editor, before.lines, before.view_top);
    }
}

// The line-by-line editor for callers without ANSI.
bool is_command(const std::string& line, char letter)
{
    return line.size() == 2 && line[0] == '/' &&
           (line[1] == letter || line[1] == static_cast<char>(letter + ('a' - 'A')));
}

// A word that runs past the width goes on to the next line with ch: its
// characters rubbed out here and typed again there.
std::string wrap_typed(std::string& line, char ch, std::size_t width)
{
    std::string carried;
    if (ch != BLANK) {
        const std::size_t point = wrap_point(line, width);
        carried = line.substr(point);
        line.resize(point);
        erase_back(static_cast<std::int16_t>(carried.size()));
        carried.push_back(ch);
    }
    door_newline();
    door_print(carried);
    return carried;
}

EditedMessage edit_by_lines(const MessageArea& area, Lines lines)
{
    const auto width = static_cast<std::size_t>(area.width);
    const auto max_lines = static_cast<std::size_t>(area.max_lines);
    door_print("Type your message, up to " + std::to_string(max_lines) +
               " lines; /S on a line of its own saves it, /A aborts.");
    door_newline();
    for (const std::string& line : lines) {
        door_print(line);
        door_newline();
    }
    std::string line;
    while (lines.size() < max_lines) {
        const std::string key = next_key();
        if (key.empty())
            return {};
        const char ch = key.size() == 1 ? key[0] : '\0';
        if (ch == MESSAGE_SAVE_KEY || ch == MESSAGE_ABORT_KEY) {
            door_newline();
            if (ch == MESSAGE_ABORT_KEY)
                return {};
            if (!line.empty())
                lines.push_back(line);
            break;
        }
        if (ch == ENTER) {
            door_newline();
            if (is_command(line, 'S'))
                break;
            if (is_command(line, 'A'))
                return {};
            lines.push_back(line);
            line.clear();
        } else if (ch == BACKSPACE) {
            if (!line.empty()) {
                line.pop_back();
                erase_back(1);
            }
        } else if (typeable(key)) {
            if (line.size() < width) {
                line.push_back(ch);
                door_print(key);
            } else {
                std::string carried = wrap_typed(line, ch, width);
                lines.push_back(line);
                line = std::move(carried);
            }
        }
    }
    return {true, trimmed_message(std::move(lines), area)};
}

} // namespace

EditedMessage edit_message(const MessageArea& area, std::vector<std::string> text)
{
    check_area(area);
    text = trimmed_message(std::move(text), area);
    if (door.ansi_enabled)
        return edit_on_screen(area, std::move(text));
    return edit_by_lines(area, std::move(text));
}

} // namespace kestrel
