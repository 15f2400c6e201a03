// The door as a board runs it, inside the test process: a node directory
// holding what the statistics page reads, and kestrel_main started there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrel {

// CHAIN.TXT for a caller with ANSI on COM2 at 38400 bit/s whose board keeps
// its data in data/, one item a line.
std::vector<std::string> sample_chain_lines();

// A NETWORKS.DAT record: the name bytes from offset 1, the node at 86.
std::string network_record(const std::string& name_bytes, std::uint16_t node);

// A network name of three letters padded to its 15 bytes with NULs.
extern const std::string NUL_PADDED_NAME;

// NETWORKS.DAT whose names fill their 15 bytes padded with blanks, wholly and
// padded with NULs.
std::string networks_of_every_padding();

// CHAIN.TXT, data/NETWORKS.DAT with two networks and a one-line quotes.txt.
void write_sample_node(const std::filesystem::path& directory);

// kestrel_main with these arguments in the working directory, on the fakes
// reset_door_state installed, with no sysop console, no snapshot and no
// node instance; the exit status.
int run_kestrel_in_process(const std::vector<std::string>& arguments = {"CHAIN.TXT"});

} // namespace kestrel
