// The board's mail networks for the statistics page, from NETWORKS.DAT in
// the board's data directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* NETWORKS_FILE_NAME = "NETWORKS.DAT";
constexpr const char* STATDAT_FILE_NAME = "STATDAT.NET";
constexpr std::size_t RECORD_SIZE = 100;
constexpr std::size_t MAX_SHOWN_NETWORKS = 7;

using NetworkLines = std::array<std::string, MAX_SHOWN_NETWORKS>;

// The whole 100-byte records in a file of length bytes; a partial record at
// the end does not count.
std::size_t network_record_count(std::int64_t length);

// "^C9" + the name without trailing blanks, filled with blanks to 15
// characters, + "^C2 @" + the board's node number in that network.
std::string network_line(const std::string& record);

// data_directory + "NETWORKS.DAT", with a "/" between them when the directory
// ends in neither "/" nor "\" (WWIV 5 writes /opt/wwiv/data); an empty
// directory is the working directory. Backslashes stay as they are.
std::string networks_file_name(const std::string& data_directory);

// Fills the first seven lines from networks_file_name(data_directory) and
// creates STATDAT.NET empty. Every record is read.
void read_network_list(const std::string& data_directory, NetworkLines& network_lines);
