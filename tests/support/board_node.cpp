/*
 * Builds the files a node directory holds and runs the door's entry point on them without starting
 * a process. The sample makers return plain strings, so a test can alter them before writing;
 * write_sample_node puts the unaltered set on disk. run_kestrel_in_process doesn't change
 * directory, so a relative CHAIN.TXT is looked up wherever the test already stands.
 */
#include "support/board_node.h"

#include "kestrel/statsdoor/startup.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/pty_pair.h"

namespace kestrel {

std::vector<std::string> sample_chain_lines()
{
    return {"1",          "NIGHTHAWK",
            "Mara Quill", "",
            "34",         "F",
            "1250",       "12/23/26",
            "80",         "25",
            "255",        "1",
            "1",          "1",
            "0",          "    3540.00",
            "gfiles/",    "data/",
            "122426.LOG", "38400",
            "2",          "Kestrel's Nest BBS",
            "Mara Quill", "36000",
            "120",        "4096",
            "17",         "20480",
            "63",         "8N1",
            "38400",      "0",
            "0",          "0",
            "0"};
}

std::string network_record(const std::string& name_bytes, std::uint16_t node)
{
    // Byte 0 and all bytes not set below stay NUL. A name of up to 99 bytes leaves the record 100
    // long.
    std::string record(100, '\0');
    record.replace(1, name_bytes.size(), name_bytes);
    // Low byte first: 1234 is 0x04D2, so 0xD2 goes to 86 and 0x04 to 87.
    record[86] = static_cast<char>(node & 0xFF);
    record[87] = static_cast<char>(node >> 8);
    return record;
}

// The explicit length keeps the NULs; without it the string would end after ABC.
const std::string NUL_PADDED_NAME("ABC\0\0\0\0\0\0\0\0\0\0\0\0", 15);

std::string networks_of_every_padding()
{
    return network_record("WWIVnet        ", 1234) + network_record("FIFTEEN_LETTERS", 1) +
           network_record(NUL_PADDED_NAME, 40000);
}

void write_sample_node(const std::filesystem::path& directory)
{
    write_file(directory / "CHAIN.TXT", crlf_lines(sample_chain_lines()));
    std::filesystem::create_directories(directory / "data");
    write_file(directory / "data/NETWORKS.DAT",
               network_record("WWIVnet", 1234) + network_record("FidoNet", 40000));
    write_file(directory / "quotes.txt", "Hang up gently.\r\n");
}

int run_kestrel_in_process(const std::vector<std::string>& arguments)
{
    const ScopedEnv no_console("KESTREL_CONSOLE", "none");
    const ScopedEnv no_snapshot("KESTREL_SCREEN_DUMP", std::nullopt);
    const ScopedEnv no_instance("WWIV_INSTANCE", std::nullopt);
    std::vector<std::string> texts = {"kestrel"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    // The pointers are taken once texts is complete, since growing it could move the strings.
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    return kestrel_main(static_cast<int>(texts.size()), argv.data());
}

} // namespace kestrel
