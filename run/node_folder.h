// The node folder kestrel-run plays the board in: a scratch folder, or the
// one --node names, holding the drop file (and for WWIV its data folder).
#pragma once

#include "run/caller_line.h"
#include "run/run_options.h"

#include <filesystem>
#include <vector>

namespace kestrel {

struct NodeFolder {
    std::filesystem::path directory;
    bool scratch = false;
    std::vector<std::filesystem::path> written;      // files, in order
    std::vector<std::filesystem::path> made_folders; // in order
    std::filesystem::path drop_file;
};

// Writes the board's drop file for the caller on line; throws
// std::runtime_error (or a filesystem error) when the folder cannot be had.
NodeFolder prepare_node(const RunOptions& options, const CallerLine& line);
// Takes away what prepare_node wrote, unless the folder is to be kept.
void clear_node(const NodeFolder& node, bool keep);

} // namespace kestrel
