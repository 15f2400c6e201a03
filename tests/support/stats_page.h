// The statistics page exactly as the caller receives it, built from the
// page's layout, for a node holding the networks and quote of
// write_page_node_files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrel {

extern const std::string PAGE_QUOTE;
// The key prompt's last bytes: the page is whole once they arrived.
extern const std::string PAGE_PROMPT_END;
// What the caller receives once a key took the prompt away.
extern const std::string PAGE_PROMPT_ERASE;

// data/NETWORKS.DAT of every padding and a one-line quotes.txt (no CHAIN.TXT).
void write_page_node_files(const std::filesystem::path& directory);

// The bytes up to the key prompt for a CHAIN.TXT of these lines (one value a
// line) and WWIV_INSTANCE as node_text.
std::string expected_page(const std::vector<std::string>& chain_lines,
                          const std::string& node_text);

} // namespace kestrel
