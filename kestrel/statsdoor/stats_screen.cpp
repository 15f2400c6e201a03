/*
 * Draws the statistics page, waits for a key and ends the door. draw_statistics_page reads the
 * CHAIN.TXT items first, because they supply both the texts of the main box and the directory of
 * the networks file, then draws the boxes from top to bottom. Drawing goes through door_locate and
 * door_print, and later prints deliberately overwrite parts of earlier ones, so the order of the
 * calls shapes the picture. error_stage belongs to the caller and is updated along the way, so it
 * still tells the stage after an exception has left the page.
 */
#include "kestrel/statsdoor/stats_screen.h"
#include "kestrel/doormdm/internal/chain_txt.h"

#include "kestrel/doormdm/chain_txt.h"
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/drop_file.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/statsdoor/networks.h"
#include "kestrel/statsdoor/quotes.h"
#include "kestrel/veldcom/ansi.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/door_end.h"
#include "kestrel/veldcom/key_prompt.h"
#include "kestrel/veldcom/output.h"
#include "kestrel/veldcom/text_services.h"

#include <cstdint>

using namespace kestrel;

namespace {

// Items by their number in CHAIN.TXT.
enum ChainItem : std::size_t {
    // Numbers count from 1 while ChainItems is indexed from 0, so each use subtracts 1. A number
    // added here must not exceed CHAIN_ITEM_COUNT.
    ITEM_USER_NUMBER = 1,
    ITEM_HANDLE = 2,
    ITEM_REAL_NAME = 3,
    ITEM_AGE = 5,
    ITEM_SEX = 6,
    ITEM_GOLD = 7,
    ITEM_SCREEN_WIDTH = 9,
    ITEM_SCREEN_HEIGHT = 10,
    ITEM_SECURITY_LEVEL = 11,
    ITEM_ANSI = 14,
    ITEM_DATA_DIRECTORY = 18,
    ITEM_CALLER_BAUD = 20,
    ITEM_BBS_NAME = 22,
    ITEM_SYSOP_NAME = 23,
    ITEM_UPLOADS_K = 26,
    ITEM_DOWNLOADS_K = 28,
    ITEM_PORT_BAUD = 31,
};

constexpr std::int16_t BOX_LEFT = 1;
constexpr std::int16_t BOX_RIGHT = 79;
constexpr std::int16_t COLUMN_DIVIDER = 37;
constexpr std::int16_t FIELD_COLUMN = 3;
constexpr std::int16_t NETWORK_COLUMN = 45;
constexpr std::int16_t FIRST_FIELD_ROW = 6;
constexpr std::int16_t LAST_FIELD_ROW = 14;
constexpr std::int16_t FIRST_NETWORK_ROW = 8;
constexpr std::int16_t QUOTE_ROW = 19;
constexpr std::int16_t PROMPT_ROW = 21;
constexpr std::int16_t QUOTE_FIRST_COLOUR = 10;
// With the two ends this makes 79 characters, so a frame printed at BOX_LEFT ends at BOX_RIGHT.
constexpr std::size_t FRAME_FILL = 77; // between a frame's two ends

// Code page 437 lines.
const std::string HORIZONTAL = "\xC4";
const std::string VERTICAL = "\xB3";
const std::string TOP_LEFT = "\xDA";
const std::string TOP_RIGHT = "\xBF";
const std::string BOTTOM_LEFT = "\xC0";
const std::string BOTTOM_RIGHT = "\xD9";
const std::string TEE_RIGHT = "\xC3";
const std::string TEE_LEFT = "\xB4";
const std::string TEE_DOWN = "\xC2";
const std::string TEE_UP = "\xC1";

std::string colour(char code)
{
    // The string is built first because adding two chars would be integer arithmetic, not joining.
    return std::string(1, COLOUR_CODE) + code;
}

std::string repeated(const std::string& glyph, std::size_t count)
{
    std::string line;
    for (std::size_t i = 0; i < count; ++i)
        line += glyph;
    return line;
}

// A frame row as one text: its colour code and 79 characters.
std::string frame(char code, const std::string& left, const std::string& right)
{
    return colour(code) + left + repeated(HORIZONTAL, FRAME_FILL) + right;
}

void print_at(std::int16_t row, std::int16_t column, const std::string& text)
{
    door_locate(row, column);
    door_print(text);
}

void print_down(std::int16_t first_row, std::int16_t last_row, std::int16_t column,
                const std::string& text)
{
    for (std::int16_t row = first_row; row <= last_row; ++row)
        print_at(row, column, text);
}

// A caller field: the 13-character label, " = " and the value from column 20.
std::string field(const char* label, const std::string& value)
{
    // Printed at column 3, the label fills columns 3 to 15, " = " 16 to 18 and the extra blank 19.
    // Labels must be padded to 13 characters or the values no longer line up.
    return colour('1') + label + colour('3') + " = " + colour('2') + " " + value;
}

// Sends plain text only and moves no cursor, since the caller cannot show ANSI sequences. The
// noreturn promise rests on door_shutdown not returning.
[[noreturn]] void refuse_caller_without_ansi()
{
    door_print(NO_ANSI_TEXT);
    door_shutdown();
}

// Draws rows 2 to 15: title, heading row, borders, then the fields in the left column. The border
// pieces are laid over one another, so frames and full rows must come before the corners, tees and
// sides that replace some of their characters.
void draw_main_box(const ChainItems& items, const std::string& node_text)
{
    // The explicit reference return type avoids copying the string; a plain lambda would return it
    // by value.
    const auto item = [&items](ChainItem number) -> const std::string& {
        return items[number - 1];
    };
    print_at(2, 1,
             std::string(22, ' ') + colour('7') + "-=<<" + colour('2') + "KESTREL BY JAX ORRIN " +
                 colour('1') + "[" + colour('3') + "4.00" + colour('1') + "]" + colour('7') +
                 ">>=-");
    print_at(3, BOX_LEFT, frame('7', TOP_LEFT, TOP_RIGHT));
    print_at(4, FIELD_COLUMN,
             colour('1') + "Your On" + colour('2') + " " + item(ITEM_BBS_NAME) + colour('1') +
                 " And your Sysop is" + colour('2') + " " + item(ITEM_SYSOP_NAME) + colour('1') +
                 " Your on Node " + colour('2') + "#" + node_text);
    print_at(5, BOX_LEFT, frame('7', TEE_RIGHT, TEE_LEFT));
    // Fills all 79 columns; the corners and the lower tee are put over it below. It also comes
    // after the text of row 4, which ends in colour 2, so that 7 is the last colour code sent
    // before the sides, which carry none.
    print_at(15, BOX_LEFT, colour('7') + repeated(HORIZONTAL, FRAME_FILL + 2));
    print_at(4, BOX_LEFT, VERTICAL);
    print_at(4, BOX_RIGHT, VERTICAL);
    print_at(15, BOX_RIGHT, BOTTOM_RIGHT);
    print_at(15, BOX_LEFT, BOTTOM_LEFT);
    print_at(5, COLUMN_DIVIDER, TEE_DOWN);
    print_at(15, COLUMN_DIVIDER, TEE_UP);
    // Rows 6 to 14 lie between the tee on row 5 and the one on row 15, so the divider joins both.
    print_down(FIRST_FIELD_ROW, LAST_FIELD_ROW, COLUMN_DIVIDER, VERTICAL);
    print_down(FIRST_FIELD_ROW, LAST_FIELD_ROW, BOX_LEFT, VERTICAL);
    print_down(FIRST_FIELD_ROW, LAST_FIELD_ROW, BOX_RIGHT, VERTICAL);

    print_at(6, FIELD_COLUMN,
             field("Handle       ", item(ITEM_HANDLE)) + " " + colour('3') + "#" + colour('2') +
                 item(ITEM_USER_NUMBER));
    print_at(7, FIELD_COLUMN, field("Realname     ", item(ITEM_REAL_NAME)));
    print_at(8, FIELD_COLUMN,
             field("AGE/SEX      ", item(ITEM_AGE)) + colour('3') + "/" + colour('2') +
                 item(ITEM_SEX));
    print_at(9, FIELD_COLUMN, field("GOLD         ", item(ITEM_GOLD)));
    print_at(10, FIELD_COLUMN, field("Sec Level    ", item(ITEM_SECURITY_LEVEL)));
    print_at(11, FIELD_COLUMN,
             field("Baud         ", item(ITEM_CALLER_BAUD)) + colour('3') + "/" + colour('2') +
                 item(ITEM_PORT_BAUD));
    // screen_value ends its coloured word with colour 2, so the width after it has the same colour
    // as when the item is shown unchanged.
    print_at(12, FIELD_COLUMN,
             field("Screen       ", screen_value(item(ITEM_ANSI))) + " " + item(ITEM_SCREEN_WIDTH) +
                 colour('3') + "X" + colour('2') + item(ITEM_SCREEN_HEIGHT));
    print_at(13, FIELD_COLUMN, field("Uploads K    ", item(ITEM_UPLOADS_K)));
    print_at(14, FIELD_COLUMN, field("Downloads K  ", item(ITEM_DOWNLOADS_K)));
    door_newline(); // where it lands, not a cursor move: the caller gets CR LF
}

void draw_networks_column(const NetworkLines& network_lines)
{
    print_at(6, NETWORK_COLUMN, colour('2') + "NetWorks        Node #");
    print_at(7, NETWORK_COLUMN, colour('3') + "======================");
    // Seven lines from row 8 end on row 14, the last row inside the box, so raising
    // MAX_SHOWN_NETWORKS would run into the bottom border. Entries without a network are empty
    // strings. The "@" of a line falls on column 61, under the "N" of "Node".
    for (std::size_t i = 0; i < MAX_SHOWN_NETWORKS; ++i)
        print_at(static_cast<std::int16_t>(FIRST_NETWORK_ROW + i), NETWORK_COLUMN,
                 network_lines[i]);
}

void draw_quote_box(const std::string& quote)
{
    print_at(17, BOX_LEFT, frame('3', TOP_LEFT, TOP_RIGHT));
    print_at(18, BOX_LEFT, std::string(36, ' ') + colour('3') + " Quote");
    door_locate(QUOTE_ROW, BOX_LEFT);
    std::int16_t foreground = QUOTE_FIRST_COLOUR;
    door_print_rainbow(quote_line(quote), foreground, 0);
    print_at(20, BOX_LEFT, frame('3', BOTTOM_LEFT, BOTTOM_RIGHT));
    door_locate(23, BOX_LEFT);
    // The sides come last because the title and quote rows are printed from column 1, and their
    // leading blanks would wipe out the left side.
    print_down(18, QUOTE_ROW, BOX_LEFT, VERTICAL);
    print_down(18, QUOTE_ROW, BOX_RIGHT, VERTICAL);
}

// A CHAIN.TXT another caller left is not there for this one.
void expect_the_drop_files_caller(const ChainItems& items)
{
    // Both names are stored in the type of door.user_name before comparing, so whatever that type
    // does to a name it holds applies to both sides alike.
    decltype(door.user_name) handle;
    decltype(door.user_name) real_name;
    handle = items[ITEM_HANDLE - 1];
    real_name = items[ITEM_REAL_NAME - 1];
    // Either name is enough: the error is raised only when handle and real name both differ.
    if (!same_caller_name(door.user_name.str(), handle.str()) &&
        !same_caller_name(door.user_name.str(), real_name.str()))
        raise_runtime_error(ERR_FILE_NOT_FOUND);
}

} // namespace

ChainItems read_chain_items()
{
    const FileHandle chain = file_open_read(chain_txt_path());
    ChainItems items;
    // The items are read in sequence, unused ones included, because an item's position in the file
    // is its number.
    for (std::string& item : items)
        item = file_read_item(chain);
    file_close(chain);
    return items;
}

std::string screen_value(const std::string& ansi_item)
{
    // Only the exact text "1" is replaced; "1 " or an empty item is shown as it stands.
    if (ansi_item == "1")
        return colour('1') + "A" + colour('2') + "N" + colour('3') + "S" + colour('5') + "I" +
               colour('2');
    return ansi_item;
}

namespace {

// Everything up to the key prompt. Its own frame, gone once the page is
// drawn: the door ends by an exception, and unwinding reads the table of
// every frame it passes, so the one it leaves is a short one.
[[gnu::noinline]] void draw_statistics_page(ChainTxtOrigin chain_origin, std::string& error_stage)
{
    // Must come before pick_quote below, which draws from the generator.
    seed_random();
    if (!door.ansi_enabled)
        refuse_caller_without_ansi();
    door_cls();
    // Without the variable the text is empty and the heading shows a bare "#".
    const std::string node_text = process_env("WWIV_INSTANCE").value_or("");

    // Set before the step it describes, so that an exception thrown by the read finds it in place.
    error_stage = "2";
    const ChainItems items = read_chain_items();
    if (chain_origin == ChainTxtOrigin::maybe_earlier_call)
        expect_the_drop_files_caller(items);
    door.key_prompt = STATS_KEY_PROMPT;

    error_stage = "1";
    NetworkLines network_lines;
    // Read before any box is drawn, so an exception here leaves no half-drawn page behind. The
    // directory is item 18, at index 17.
    read_network_list(items[ITEM_DATA_DIRECTORY - 1], network_lines);

    draw_main_box(items, node_text);
    draw_networks_column(network_lines);
    door_locate(16, BOX_LEFT);
    draw_quote_box(pick_quote());

    // Leaves the cursor on the prompt's row for press_any_key, which the caller runs next.
    door_locate(PROMPT_ROW, BOX_LEFT);
}

} // namespace

void show_statistics_screen(ChainTxtOrigin chain_origin, std::string& error_stage)
{
    draw_statistics_page(chain_origin, error_stage);
    press_any_key();
    // Must not return: control running off the end of a noreturn function is undefined behaviour.
    door_shutdown();
}
