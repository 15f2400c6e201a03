#include "kestrel/statsdoor/node_instance.h"
#include "kestrel/doormdm/internal/chain_txt.h"
#include "kestrel/platform/internal/file_handles.h"

#include "kestrel/doormdm/chain_txt.h"
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/statsdoor/program_info.h"
#include "kestrel/statsdoor/stats_screen.h"

#include <array>

using namespace kestrel;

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
    return std::string(PROGRAM_NAME) + " " + PROGRAM_VERSION + " Node (" + instance + ")";
}

// The drop-file reader takes 31 lines and the page 35 items, which lie within
// the first 35 lines: all the door reads of its copy.
constexpr int LINES_READ_BY_THE_DOOR = static_cast<int>(CHAIN_ITEM_COUNT);

// Copies the numbered file over CHAIN.TXT, a line at a time with CR LF line
// ends, and returns the lines the door reads of the copy. CHAIN.TXT stays the
// board's and other programs' copy of the node's file: it is replaced whole,
// so no reader sees half of it and the source is never truncated. A numbered
// file that is CHAIN.TXT itself (CHAIN.txt for instance "txt" on a case-blind
// lookup, or a link) is read and left as it is. The numbered file is opened
// before CHAIN.TXT is touched, so a node without one keeps the CHAIN.TXT it
// had.
std::string copy_to_chain_txt(const std::string& numbered_name)
{
    const std::string target = file_lookup(chain_txt_path());
    const bool copying = !file_same(numbered_name, target);
    const FileHandle source = file_open_read(numbered_name);
    const FileHandle copy = copying ? file_open_replacement(target) : 0;
    std::string kept;
    try {
        for (int line = 1; !file_at_end(source); ++line) {
            const std::string bytes = file_read_line(source) + "\r\n";
            if (copying)
                file_write(copy, bytes);
            if (line <= LINES_READ_BY_THE_DOOR)
                kept += bytes;
        }
    } catch (...) {
        // A copy cut short neither takes CHAIN.TXT's place nor stays beside
        // it, also when the door stops plainly and closes nothing.
        file_close(copy);
        file_close(source);
        throw;
    }
    file_close(source);
    if (copying)
        file_close_replacing(copy);
    return kept;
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

bool select_node_instance()
{
    door.door_title = title_for("001");
    std::string instance = process_env("WWIV_INSTANCE").value_or("");
    if (is_first_instance(instance))
        return false;
    if (names_another_directory(instance))
        raise_runtime_error(ERR_BAD_FILE_NAME);
    instance = normalise_instance(instance);
    door.door_title = title_for(instance);
    const std::string numbered_name = door.drop_file_directory + "CHAIN." + instance;
    // WWIV 5 sets WWIV_INSTANCE on every node but gives each node a
    // directory of its own, with no numbered file: the drop file named there
    // is already this node's.
    if (!door.drop_file_directory.empty() && file_length(numbered_name) < 0)
        return false;
    // Other nodes started at the same moment replace CHAIN.TXT with their
    // own copies: the drop-file reader and the page take this node's record
    // from the bytes it copied.
    files_provide_memory(chain_txt_path(), copy_to_chain_txt(numbered_name));
    return true;
}
