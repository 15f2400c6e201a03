// Files in memory, read as files on disk are.
#pragma once
#include "kestrel/platform/internal/file_handles.h"

#include <map>
#include <string>

namespace kestrel {

// Memory files: file_open_read and file_length find a name provided here
// (exactly as given) before they look at the disk. They can be read only;
// writes, removals and lookups still go to the disk. A node instance keeps
// its copy of its drop file here, so that its reads are not taken from a
// file another node has replaced since; fuzz targets and tests hand readers
// their bytes this way without touching the disk.
void files_provide_memory(const std::string& name, std::string bytes);
void memory_files_reset();

// The bytes of the memory file of exactly this name, or nullptr.
const std::string* memory_file(const std::string& name);

// All the memory files keep.
struct MemoryFilesState {
    std::map<std::string, std::string> files;
    bool operator==(const MemoryFilesState&) const = default;
};
// To read, for the reset's test (memory_files_reset is the reset).
const MemoryFilesState& memory_files_state();

} // namespace kestrel
