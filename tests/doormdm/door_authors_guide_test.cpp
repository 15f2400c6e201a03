// What docs/door-authors.md tells a door author about the door context and
// the trap, held against what the library does: the table of the fields each
// drop file fills, and the trap example's numbers.
#include "kestrel/doormdm/chain_txt.h"
#include "kestrel/doormdm/door32_sys.h"
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/door_sys.h"
#include "kestrel/doormdm/dorinfo.h"
#include "support/board_node.h"
#include "support/door_test.h"
#include "support/drop_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = KESTREL_SOURCE_DIR;

std::string guide()
{
    return read_file(SOURCE / "docs" / "door-authors.md");
}

// A door context field the drop files may fill: a value no reader writes is
// put in first, and the field is filled when the read changed it.
struct Field {
    const char* name;
    std::function<void()> poison;
    std::function<bool()> poisoned;
};

constexpr std::int16_t POISON_16 = -12345;
constexpr std::int32_t POISON_32 = -1234567;
const std::string POISON_TEXT = "\x01";

Field number_16(const char* name, std::int16_t& value)
{
    return {name, [&value] { value = POISON_16; }, [&value] { return value == POISON_16; }};
}

Field number_32(const char* name, std::int32_t& value)
{
    return {name, [&value] { value = POISON_32; }, [&value] { return value == POISON_32; }};
}

// A flag poisoned with a number no reader writes.
Field flag(const char* name, Flag& value)
{
    return {name, [&value] { value = POISON_16; }, [&value] { return value.value() == POISON_16; }};
}

template <std::size_t N> Field text(const char* name, FixedText<N>& value)
{
    return {name, [&value] { value = POISON_TEXT; },
            [&value] { return value.trimmed() == POISON_TEXT; }};
}

std::vector<Field> drop_file_fields()
{
    return {text("user_name", door.user_name),
            text("real_name", door.real_name),
            number_16("age", door.age),
            number_16("sex", door.sex),
            number_16("screen_width", door.screen_width),
            number_16("screen_lines", door.screen_lines),
            number_16("security_level", door.security_level),
            flag("caller_ansi", door.caller_ansi),
            number_32("seconds_left", door.seconds_left),
            number_32("caller_baud", door.caller_baud),
            number_16("com_port", door.com_port),
            text("bbs_name", door.bbs_name),
            text("sysop_name", door.sysop_name),
            number_16("upload_count", door.upload_count),
            number_16("download_count", door.download_count),
            number_32("port_speed", door.port_speed),
            number_16("node_number", door.node_number)};
}

// The cells of a table row, without their blanks and backquotes.
std::vector<std::string> cells_of(const std::string& row)
{
    std::vector<std::string> cells;
    std::istringstream in(row.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) {
        const std::size_t first = cell.find_first_not_of(" `");
        const std::size_t last = cell.find_last_not_of(" `");
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return cells;
}

// The guide's table: for each drop file (a column), the fields it fills
// (a cell other than "—").
std::map<std::string, std::set<std::string>> fields_filled_in_the_guide()
{
    const std::string text = guide();
    const std::size_t table = text.find("| field | `CHAIN.TXT` |");
    if (table == std::string::npos)
        return {};
    std::istringstream lines(text.substr(table));
    std::string header;
    std::getline(lines, header);
    const std::vector<std::string> columns = cells_of(header);
    std::map<std::string, std::set<std::string>> filled;
    for (std::string line; std::getline(lines, line) && line.rfind("|", 0) == 0;) {
        const std::vector<std::string> cells = cells_of(line);
        if (cells.size() != columns.size() || cells[0].rfind("---", 0) == 0)
            continue;
        for (std::size_t i = 1; i < cells.size(); ++i)
            if (cells[i].rfind("—", 0) != 0)
                filled[columns[i]].insert(cells[0]);
    }
    return filled;
}

class DoorAuthorsGuideTest : public DoorTest {};

TEST_F(DoorAuthorsGuideTest, TheFieldTableSaysWhatEachDropFileFills)
{
    const fs::path fixtures = SOURCE / "tests" / "fixtures" / "dropfiles";
    struct DropFile {
        const char* name;
        std::string contents;
        std::function<void()> read;
    };
    const DropFile drop_files[] = {
        {CHAIN_TXT_NAME, crlf_lines(sample_chain_lines()), read_chain_txt},
        {DOOR_SYS_NAME, read_file(fixtures / "door-sys-31-lines" / "DOOR.SYS"), read_door_sys},
        {"DORINFO1.DEF", read_file(fixtures / "dorinfo-sysop-on-one-line" / "DORINFO1.DEF"),
         [] { read_dorinfo(1); }},
        // A local run, so no line is opened for it.
        {DOOR32_SYS_NAME, crlf_lines(sample_door32_sys_lines("0", "-1")), read_door32_sys},
    };
    const std::map<std::string, std::set<std::string>> in_the_guide = fields_filled_in_the_guide();
    ASSERT_EQ(in_the_guide.size(), std::size(drop_files));
    for (const DropFile& drop_file : drop_files) {
        SCOPED_TRACE(drop_file.name);
        reset_door_state();
        write_file(drop_file.name, drop_file.contents);
        const std::vector<Field> fields = drop_file_fields();
        for (const Field& field : fields)
            field.poison();
        drop_file.read();
        std::set<std::string> filled;
        for (const Field& field : fields)
            if (!field.poisoned())
                filled.insert(field.name);
        EXPECT_EQ(in_the_guide.at(drop_file.name), filled);
    }
}

// With trap_events on, an expired time or idle limit (254) reaches the trap
// as a lost carrier (255) does: the guide's example handles both.
TEST_F(DoorAuthorsGuideTest, TheTrapExampleHandlesEveryNumberTrapEventsRaises)
{
    const std::string text = guide();
    const std::size_t example = text.find("set_numbered_error_trap([](int number)");
    ASSERT_NE(example, std::string::npos);
    const std::string block = text.substr(example, text.find("```", example) - example);
    for (const char* number : {"ERR_CARRIER_LOST", "ERR_TIME_EXPIRED"})
        EXPECT_NE(block.find(number), std::string::npos) << number << " in\n" << block;
}

// What differs from the DOS library is said where sysops and door authors
// look: each difference in the door author's guide and the sysop guide.
TEST_F(DoorAuthorsGuideTest, TheGuidesSayWhereTheLibraryDiffersFromTheClassicKit)
{
    const std::string sysop_guide = read_file(SOURCE / "docs" / "sysop-guide.md");
    const std::string door_authors = guide();
    const std::pair<const char*, const char*> differences[] = {
        {"door_beep and door_locate in local mode", "`door_beep()` and `door_locate()` leave the"},
        {"the status line's notes", "stands in the title's place for 3 seconds"},
        {"the file closed on the trap's early return", "**`show_text_file` closes its file**"},
        {"the Alt keys taken first", "**The sysop's Alt keys come first.**"},
        {"Enter's trailing NUL or LF", "**Enter is one key.**"},
        {"the sysop's lone ESC 50 ms late", "**The sysop's lone ESC comes 50 ms late**"},
        {"a local run with no console exits 1", "the door ends with status 1"},
        {"the idle warning", "**The idle warning is a bare bell.**"},
    };
    for (const auto& [what, said] : differences)
        EXPECT_NE(door_authors.find(said), std::string::npos) << what;
    for (const char* said :
         {"## Where the door differs from a DOS door", "a key's\n  note", "`IDLE n`",
          "taken before the door", "50 ms after you press it", "Enter is one key",
          "ends at\n  once with status 1", "`show_text_file` closes its file"})
        EXPECT_NE(sysop_guide.find(said), std::string::npos) << said;
}

} // namespace
