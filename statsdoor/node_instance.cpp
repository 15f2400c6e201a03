#include "statsdoor/node_instance.h"

#include "doormdm/chain_txt.h"
#include "doormdm/door_context.h"
#include "platform/failures.h"
#include "platform/files.h"
#include "platform/process.h"
#include "statsdoor/startup.h"

#include <array>

namespace {

bool is_first_instance(const std::string& instance)
{
    return instance.empty() || instance == " " || instance == "1" || instance == "1 ";
}

// The instance ends up in a file name: it must not lead out of the node's
// directory.
bool names_another_directory(const std::string& instance)
{
    return instance.find_first_of("/\\") != std::string::npos ||
           instance.find("..") != std::string::npos;
}

std::string title_for(const std::string& instance)
{
    return std::string("KESTREL ") + PROGRAM_VERSION + " Node (" + instance + ")";
}

// The numbered file's lines with CR LF line ends: the copy's bytes. Read
// before CHAIN.TXT is touched, so a node without one keeps the CHAIN.TXT it
// had.
std::string numbered_file_as_copy(const std::string& numbered_name)
{
    const FileHandle source = file_open_read(numbered_name);
    std::string copy;
    while (!file_at_end(source))
        copy += file_read_line(source) + "\r\n";
    file_close(source);
    return copy;
}

// CHAIN.TXT stays the board's and other programs' copy of the node's file; it
// is replaced whole, so no reader sees half of it and the source is never
// truncated. A numbered file that is CHAIN.TXT itself (CHAIN.txt for instance
// "txt" on a case-blind lookup, or a link) is left as it is.
void copy_to_chain_txt(const std::string& numbered_name, const std::string& copy)
{
    const std::string target = file_lookup(chain_txt_path());
    if (!file_same(numbered_name, target))
        file_replace(target, copy);
}

} // namespace

std::string normalise_instance(const std::string& instance)
{
    static const std::array<std::string, 9> numbered = {"2", "3", "4", "5", "6",
                                                        "7", "8", "9", "10"};
    for (const std::string& number : numbered) {
        if (instance == number || instance == number + " ")
            return std::string(3 - number.size(), '0') + number;
    }
    return instance;
}

void select_node_instance()
{
    door.door_title = title_for("001");
    std::string instance = process_env("WWIV_INSTANCE").value_or("");
    if (is_first_instance(instance))
        return;
    if (names_another_directory(instance))
        raise_runtime_error(ERR_BAD_FILE_NAME);
    instance = normalise_instance(instance);
    door.door_title = title_for(instance);
    const std::string numbered_name = door.drop_file_directory + "CHAIN." + instance;
    // WWIV 5 sets WWIV_INSTANCE on every node but gives each node a
    // directory of its own, with no numbered file: the drop file named there
    // is already this node's.
    if (!door.drop_file_directory.empty() && file_length(numbered_name) < 0)
        return;
    const std::string copy = numbered_file_as_copy(numbered_name);
    copy_to_chain_txt(numbered_name, copy);
    // Other nodes started at the same moment replace CHAIN.TXT with their
    // own copies: the drop-file reader and the page take this node's record
    // from the bytes it copied.
    files_provide_memory(chain_txt_path(), copy);
}
