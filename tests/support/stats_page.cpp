/*
 * Builds, byte for byte, the page a caller should receive, and writes the node files whose content
 * that page shows. Small helpers turn a position, a labelled value, a column of bars or a rainbow
 * text into bytes, and expected_page joins them in the order the door sends them. That order
 * matters as much as the picture: cursor moves that print nothing and cells drawn twice are part
 * of the expected bytes.
 */
#include "support/stats_page.h"

#include "support/board_node.h"
#include "support/door_test.h"
#include "support/repeated_text.h"

namespace kestrel {

const std::string PAGE_QUOTE = "Hang up gently.";

namespace {

std::string at(int row, int column)
{
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// The colour codes the page uses, as the caller receives them.
const std::string C0 = "\x1b[0m";
// These codes open with 0, which resets, so bold from the text before does not carry over.
const std::string C1 = "\x1b[0;1;36;40m";
const std::string C2 = "\x1b[0;1;33;40m";
const std::string C3 = "\x1b[0;35;40m";
const std::string C5 = "\x1b[0;32;40m";
const std::string C7 = "\x1b[0;34;40m";
const std::string C9 = "\x1b[0;1;32;40m";

// The rainbow's colours 9 to 15 on black.
const std::vector<std::string> RAINBOW = {"\x1b[0;1;34;40m", "\x1b[0;1;32;40m", "\x1b[0;1;36;40m",
                                          "\x1b[0;1;31;40m", "\x1b[0;1;35;40m", "\x1b[0;1;33;40m",
                                          "\x1b[0;1;37;40m"};

const std::string H = "\xC4";
const std::string V = "\xB3";

std::string field(int row, const std::string& label, const std::string& value)
{
    return at(row, 3) + C1 + label + C3 + " = " + C2 + " " + value;
}

std::string column_of_bars(int column)
{
    std::string bars;
    for (int row = 6; row <= 14; ++row)
        bars += at(row, column) + V;
    return bars;
}

// Starts at the second colour and counts blanks too, each character getting a sequence of its own.
// After 32 blanks the quote's first letter has i = 32, and (1 + 32) % 7 = 5 picks the sixth
// colour.
std::string rainbow(const std::string& text)
{
    std::string coloured;
    for (std::size_t i = 0; i < text.size(); ++i)
        coloured += RAINBOW[(1 + i) % 7] + text[i];
    return coloured;
}

} // namespace

const std::string PAGE_PROMPT_END = "SLAP THAT KEY" + C2 + ">>" + C3 + "=-";
// One backspace, blank, backspace for each visible character of the prompt line: 29 blanks, then 2
// + 2 + 13 + 2 + 2 characters, make 50. Colour codes take no cell and do not count.
const std::string PAGE_PROMPT_ERASE = repeated("\b \b", 50);

void write_page_node_files(const std::filesystem::path& directory)
{
    std::filesystem::create_directories(directory / "data");
    // The names and numbers on rows 8 to 10 of expected_page stand for this data, so the two must
    // change together.
    write_file(directory / "data" / "NETWORKS.DAT", networks_of_every_padding());
    write_file(directory / "quotes.txt", PAGE_QUOTE + "\r\n");
}

std::string expected_page(const std::vector<std::string>& chain_lines, const std::string& node_text)
{
    // Items are numbered from 1 as lines of the file, hence the - 1. The highest used is 31; with
    // fewer lines at() throws instead of reading past the end.
    const auto item = [&chain_lines](std::size_t number) { return chain_lines.at(number - 1); };
    // A value of "1" becomes the word ANSI in four colours, ending in C2 so that what follows
    // looks the same; another value is shown as it stands.
    const std::string ansi =
        item(14) == "1" ? C1 + "A" + C2 + "N" + C3 + "S" + C5 + "I" + C2 : item(14);
    std::string page = "\x1b[2J\x1b[H";
    page += at(2, 1) + std::string(22, ' ') + C7 + "-=<<" + C2 + "KESTREL BY JAX ORRIN " + C1 +
            "[" + C3 + "4.00" + C1 + "]" + C7 + ">>=-";
    page += at(3, 1) + C7 + "\xDA" + repeated(H, 77) + "\xBF";
    page += at(4, 3) + C1 + "Your On" + C2 + " " + item(22) + C1 + " And your Sysop is" + C2 + " " +
            item(23) + C1 + " Your on Node " + C2 + "#" + node_text;
    page += at(5, 1) + C7 + "\xC3" + repeated(H, 77) + "\xB4";
    page += at(15, 1) + C7 + repeated(H, 79);
    // Corners and side bars come after the long lines and overwrite their end cells, as on row 15,
    // where 79 line characters were drawn first.
    page += at(4, 1) + V + at(4, 79) + V + at(15, 79) + "\xD9" + at(15, 1) + "\xC0";
    page += at(5, 37) + "\xC2" + at(15, 37) + "\xC1";
    page += column_of_bars(37) + column_of_bars(1) + column_of_bars(79);
    page += field(6, "Handle       ", item(2)) + " " + C3 + "#" + C2 + item(1);
    page += field(7, "Realname     ", item(3));
    page += field(8, "AGE/SEX      ", item(5)) + C3 + "/" + C2 + item(6);
    page += field(9, "GOLD         ", item(7));
    page += field(10, "Sec Level    ", item(11));
    page += field(11, "Baud         ", item(20)) + C3 + "/" + C2 + item(31);
    page += field(12, "Screen       ", ansi) + " " + item(9) + C3 + "X" + C2 + item(10);
    page += field(13, "Uploads K    ", item(26));
    page += field(14, "Downloads K  ", item(28));
    page += "\r\n";
    page += at(6, 45) + C2 + "NetWorks        Node #";
    page += at(7, 45) + C3 + "======================";
    // Names are filled to 15 columns so that the numbers line up: 7 letters and 8 blanks here, no
    // blanks for the 15-letter name, 12 for ABC.
    page += at(8, 45) + C9 + "WWIVnet        " + C2 + " @1234";
    page += at(9, 45) + C9 + "FIFTEEN_LETTERS" + C2 + " @1";
    page += at(10, 45) + C9 + "ABC" + std::string(12, ' ') + C2 + " @40000";
    // The three networks end on row 10; the rows left in the box still get their cursor move, with
    // no text.
    for (int row = 11; row <= 14; ++row)
        page += at(row, 45);
    page += at(16, 1);
    page += at(17, 1) + C3 + "\xDA" + repeated(H, 77) + "\xBF";
    page += at(18, 1) + std::string(36, ' ') + C3 + " Quote";
    page += at(19, 1) + rainbow(std::string(32, ' ') + PAGE_QUOTE);
    page += at(20, 1) + C3 + "\xC0" + repeated(H, 77) + "\xD9";
    page += at(23, 1);
    page += at(18, 1) + V + at(19, 1) + V + at(18, 79) + V + at(19, 79) + V;
    page += at(21, 1) + C0 + std::string(29, ' ') + C3 + "-=" + C2 + "<<" + C7 + "SLAP THAT KEY" +
            C2 + ">>" + C3 + "=-";
    return page;
}

} // namespace kestrel
