/*
 * Turns the fixed-size records of the networks file into coloured lines for the page.
 * read_network_list builds the path, derives the record count from the file's length and passes
 * the leading records to network_line. Entries of network_lines beyond the record count stay as
 * the caller passed them.
 */
#include "kestrel/statsdoor/networks.h"

#include "kestrel/platform/files.h"

#include <algorithm>
#include <cstdint>

using namespace kestrel;

namespace {

constexpr std::size_t NAME_OFFSET = 1;
constexpr std::size_t NAME_LENGTH = 15;
constexpr std::size_t NODE_OFFSET = 86; // unsigned 16-bit, low byte first

// Plain char may be signed: without the cast a byte of 0xC8 could come back as a huge number
// instead of 200.
unsigned record_byte(const std::string& record, std::size_t offset)
{
    return static_cast<unsigned char>(record[offset]);
}

} // namespace

std::size_t network_record_count(std::int64_t length)
{
    // The sign is tested before the cast, which would turn a negative length into a huge count. A
    // length of 250 gives 2.
    return length > 0 ? static_cast<std::size_t>(length) / RECORD_SIZE : 0;
}

std::string network_line(const std::string& record)
{
    std::string name = record.substr(NAME_OFFSET, NAME_LENGTH);
    // WWIV writes C strings: the name ends at its first NUL, so the padding
    // is filled with blanks that every terminal shows.
    name.erase(std::min(name.find('\0'), name.size()));
    // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    name.resize(NAME_LENGTH, ' ');
    // Bytes 0x39 0x05 give 5 * 256 + 57 = 1337. The record must hold at least 88 bytes, since
    // operator[] does not check the offset.
    const unsigned node =
        record_byte(record, NODE_OFFSET + 1) * 256 + record_byte(record, NODE_OFFSET);
    return "\x03"
           "9" +
           name +
           "\x03"
           "2 @" +
           std::to_string(node);
}

std::string networks_file_name(const std::string& data_directory)
{
    const bool ends_in_separator =
        data_directory.empty() || data_directory.back() == '/' || data_directory.back() == '\\';
    return data_directory + (ends_in_separator ? "" : "/") + NETWORKS_FILE_NAME;
}

void read_network_list(const std::string& data_directory, NetworkLines& network_lines)
{
    const std::string networks_name = networks_file_name(data_directory);
    const FileHandle networks = file_open_read(networks_name);
    const std::size_t record_count = network_record_count(file_length(networks_name));
    file_close(file_open_write(STATDAT_FILE_NAME));
    for (std::size_t index = 1; index <= record_count; ++index) {
        const std::string record = file_read_record(networks, RECORD_SIZE);
        if (index <= MAX_SHOWN_NETWORKS)
            network_lines[index - 1] = network_line(record);
    }
    file_close(networks);
    files_close_all();
}
