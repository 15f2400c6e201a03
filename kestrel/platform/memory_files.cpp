/*
 * Keeps whole files in memory by name, a later one replacing an earlier one of the same name.
 */
#include "kestrel/platform/internal/memory_files.h"
#include "kestrel/platform/internal/file_handles.h"

#include <utility>

namespace kestrel {

namespace {

MemoryFilesState memory;

} // namespace

void files_provide_memory(const std::string& name, std::string bytes)
{
    memory.files[name] = std::move(bytes);
}

void memory_files_reset()
{
    memory = MemoryFilesState{};
}

const std::string* memory_file(const std::string& name)
{
    const auto found = memory.files.find(name);
    // Points into the stored entry, so it must not be used after a reset.
    return found == memory.files.end() ? nullptr : &found->second;
}

const MemoryFilesState& memory_files_state()
{
    return memory;
}

} // namespace kestrel
