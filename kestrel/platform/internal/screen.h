// The local 80 x 25 colour text screen of the PC, as a model in memory.
//
// The sysop console mirrors it and the sysop snapshot dumps it; the door
// writes to it only through these operations. Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;
constexpr std::uint8_t DEFAULT_ATTRIBUTE = 0x07; // grey on black

// The PC's colour order (blue 1, red 4) against the ANSI colour digits (red
// 1, blue 4): one swap, the same both ways.
constexpr std::array<int, 8> ANSI_PC_COLOUR_SWAP = {0, 4, 2, 6, 1, 5, 3, 7};

struct ScreenCell {
    std::uint8_t glyph = ' ';                   // code page 437 byte
    std::uint8_t attribute = DEFAULT_ATTRIBUTE; // bit 7 blink, 4-6 background, 0-3 foreground
    bool operator==(const ScreenCell&) const = default;
};

struct LocalScreen {
    std::array<ScreenCell, SCREEN_ROWS * SCREEN_COLUMNS> cells{};
    int cursor_row = 1;
    int cursor_column = 1;
    bool cursor_shown = true;
    int foreground = 7; // 0-31, 16 and up blinking
    int background = 0; // 0-7
    int window_top = 1;
    int window_bottom = SCREEN_ROWS;
    unsigned bells = 0; // rings so far; the console sounds the new ones
    bool operator==(const LocalScreen&) const = default;
};

// Cells from row top, column left to row bottom, column right; top 0: none.
struct ScreenRect {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool empty() const { return top == 0; }
    // The smallest rectangle holding both (inline: every cell written
    // joins one).
    ScreenRect joined(const ScreenRect& other) const
    {
        if (empty())
            return other;
        if (other.empty())
            return *this;
        return {top < other.top ? top : other.top, left < other.left ? left : other.left,
                bottom > other.bottom ? bottom : other.bottom,
                right > other.right ? right : other.right};
    }
    bool operator==(const ScreenRect&) const = default;
};

// Whoever shows the screen (the sysop console) is told of its changes, as
// libvterm tells its screen's user: the cells that changed, and at the end of
// each operation that changed cells, the cursor or the bells, that one is
// over (a moment to show it).
struct ScreenListener {
    void (*damage)(const ScreenRect& cells);
    void (*changed)();
};
// nullptr: nobody listens.
void screen_listen(const ScreenListener* listener);

// All the screen module keeps: the model, who listens, and the cells the
// operation under way has changed so far.
struct ScreenState {
    LocalScreen model;
    const ScreenListener* listener = nullptr;
    ScreenRect unreported;
    bool operator==(const ScreenState&) const = default;
};

// The one screen of the program, to read: it changes only through the
// operations below.
const LocalScreen& local_screen();
const ScreenCell& screen_cell(int row, int column);

// Back to the power-on state: blanks in grey on black, colour 7 on 0, cursor
// at 1,1 and shown, window rows 1-25; nobody listens.
void screen_reset();
// To read, for the reset's test.
const ScreenState& screen_state();

// Text at the cursor in the current colour, with the PC's control bytes (CR,
// LF, BS, BEL, TAB); other bytes, NUL included, are drawn as glyphs. Wraps
// after column 80 and scrolls the print window past its last row.
void screen_write(std::string_view text);
void screen_newline();

// Cells written at a place in the current colour without moving the cursor
// or scrolling; text that runs past column 80 is cut.
void screen_put_cells(int row, int column, std::string_view text);

void screen_set_colour(int foreground, int background);
std::uint8_t screen_attribute(int foreground, int background);

// Rows and columns outside the screen are clamped to it.
void screen_move_cursor(int row, int column);
int screen_cursor_row();
int screen_cursor_column();
void screen_show_cursor(bool shown);

// Clearing fills with blanks in grey on black and homes the cursor to the
// top left of what was cleared.
void screen_clear();
void screen_clear_window();
// The whole model as saved (cells, cursor, colour, window), the bells as
// they rang since.
void screen_restore(const LocalScreen& saved);
void screen_set_window(int top_row, int bottom_row);

// The bell of the BBS machine.
void screen_ring_bell();

} // namespace kestrel
