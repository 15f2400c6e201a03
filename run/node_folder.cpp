/*
 * Sets up the folder a board would give the door and takes it away after the call. prepare_node
 * picks or makes the folder and writes the files, while make_folder and write_file note in the
 * NodeFolder what they did. clear_node works from that record, or deletes the whole tree when the
 * folder is a scratch one.
 */
#include "run/node_folder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kestrel {

namespace fs = std::filesystem;

namespace {

void make_folder(NodeFolder& node, const fs::path& folder)
{
    // create_directory returns false for a folder that is already there, so it is not recorded and
    // clear_node will not remove it.
    if (fs::create_directory(folder))
        node.made_folders.push_back(folder);
}

void write_file(NodeFolder& node, const fs::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    // Flushing here brings out errors that buffering would hide until the destructor, and a file
    // that failed to open is caught by the same test.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path.string());
    node.written.push_back(path);
}

fs::path scratch_folder()
{
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        (fs::path(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") /
         "kestrel-run.XXXXXX")
            .string();
    // mkdtemp replaces the X's inside pattern itself, so afterwards pattern is the name of the new
    // folder.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("no scratch folder in " +
                                 fs::path(pattern).parent_path().string());
    return pattern;
}

// A board with no networks still has the file; --networks gives one with some.
std::string networks_dat(const RunOptions& options)
{
    if (!options.networks)
        return {};
    std::ifstream file(*options.networks, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + options.networks->string());
    return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace

NodeFolder prepare_node(const RunOptions& options, const CallerLine& line)
{
    NodeFolder node;
    if (options.node_directory) {
        node.directory = fs::absolute(*options.node_directory);
        // Parents made here are not recorded and therefore stay after the call.
        fs::create_directories(node.directory.parent_path());
        make_folder(node, node.directory);
    } else {
        node.directory = scratch_folder();
        node.scratch = true;
    }
    const DropFile drop =
        board_drop_file(options.board, options.caller, node.directory, line.door32);
    node.drop_file = node.directory / drop.name;
    write_file(node, node.drop_file, drop.text);
    if (options.board == Board::wwiv) {
        make_folder(node, node.directory / "data");
        write_file(node, node.directory / "data" / "NETWORKS.DAT", networks_dat(options));
    }
    return node;
}

void clear_node(const NodeFolder& node, bool keep)
{
    std::error_code ignored;
    if (keep)
        return;
    // This also takes whatever the door itself left in the folder.
    if (node.scratch) {
        fs::remove_all(node.directory, ignored);
        return;
    }
    for (const fs::path& file : node.written)
        fs::remove(file, ignored);
    // Going backwards removes data before the folder that holds it. One that still has other files
    // in it fails to go, and the error is ignored.
    for (auto folder = node.made_folders.rbegin(); folder != node.made_folders.rend(); ++folder)
        fs::remove(*folder, ignored); // only when empty
}

} // namespace kestrel
