/*
 * Checks how select_node_instance turns the WWIV_INSTANCE variable into a node title and a
 * CHAIN.TXT for that node. The value is normalised, the numbered file is looked up beside the drop
 * file, and its lines are written with CR LF ends to a new file that replaces CHAIN.TXT. Later
 * tests go on to read_chain_txt and read_chain_items, which must see the node's own record even if
 * CHAIN.TXT has changed since. The tests share the global door and the process environment, and
 * many compare directory listings to catch stray files.
 */
#include "kestrel/doormdm/chain_txt.h"
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/statsdoor/node_instance.h"
#include "kestrel/statsdoor/stats_screen.h"
#include "kestrel/veldcom/door_end.h"
#include "support/board_node.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/raised_error.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace kestrel;

namespace {

// Takes a snapshot of the names in the working directory, subdirectories included but not entered.
// A set makes two snapshots comparable whatever order the file system lists them in.
std::set<std::string> directory_listing()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.insert(entry.path().filename().string());
    return names;
}

class NodeInstanceTest : public DoorTest {
protected:
    void TearDown() override
    {
        // The environment belongs to the process, so a value left here would reach the tests that
        // run after this one.
        unsetenv("WWIV_INSTANCE");
        DoorTest::TearDown();
    }
    static void set_instance(const std::string& value)
    {
        setenv("WWIV_INSTANCE", value.c_str(), 1);
    }
};

TEST_F(NodeInstanceTest, InstancesTwoToTenBecomeThreeDigits)
{
    // The values 2 to 10, bare or with one trailing blank, are padded to three digits. Anything
    // else passes through unchanged: "11" stays two digits, and "3  " with two blanks or " 3" with
    // a leading one is not recognised.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2", "002"},   {"2 ", "002"},  {"5 ", "005"}, {"9", "009"},
        {"10", "010"},  {"10 ", "010"}, {"11", "11"},  {"002", "002"},
        {"3  ", "3  "}, {" 3", " 3"},   {"0", "0"},    {"node", "node"}};
    for (const auto& [value, normalised] : cases)
        EXPECT_EQ(normalise_instance(value), normalised) << '"' << value << '"';
}

TEST_F(NodeInstanceTest, TheFirstInstanceTouchesNoFile)
{
    write_file("CHAIN.TXT", "board's own\r\n");
    write_file("CHAIN.001", "never copied\r\n");
    const std::set<std::string> before = directory_listing();
    // The cast gives the list a single element type; a bare nullptr beside string literals would
    // not compile. Null stands for an unset variable, which must act like an empty, blank or "1"
    // value.
    for (const char* value : {static_cast<const char*>(nullptr), "", " ", "1", "1 "}) {
        if (value == nullptr)
            unsetenv("WWIV_INSTANCE");
        else
            set_instance(value);
        // Cleared on each pass, so the title checked below cannot be one left by the pass before.
        door.door_title.clear();
        select_node_instance();
        EXPECT_EQ(door.door_title, "KESTREL 3.00 Node (001)");
        EXPECT_EQ(read_file("CHAIN.TXT"), "board's own\r\n");
        EXPECT_EQ(directory_listing(), before);
    }
}

TEST_F(NodeInstanceTest, TheNumberedFileIsCopiedWithCrLfLineEnds)
{
    struct Case {
        std::string instance;
        std::string source;
        std::string title;
    };
    // The last source is in lower case, so the numbered file is found whatever its case. "11"
    // looks for CHAIN.11, as only 2 to 10 are padded.
    const std::vector<Case> cases = {
        {"5 ", "CHAIN.005", "KESTREL 3.00 Node (005)"},
        {"11", "CHAIN.11", "KESTREL 3.00 Node (11)"},
        {"002", "CHAIN.002", "KESTREL 3.00 Node (002)"},
        {"10", "chain.010", "KESTREL 3.00 Node (010)"},
    };
    for (const Case& c : cases) {
        // The old file is longer than the copy, so a write over it without truncation would leave
        // a visible tail.
        write_file("CHAIN.TXT", "the previous node's file, longer than the copy\r\n");
        // One line end of each kind: CR LF, LF, CR and none at the end of the file. Each comes out
        // as a single CR LF, so the existing pair must not be doubled.
        write_file(c.source, "1\r\nUNIX LINE\nOLD MAC\rlast without end");
        set_instance(c.instance);
        select_node_instance();
        EXPECT_EQ(door.door_title, c.title);
        EXPECT_EQ(read_file("CHAIN.TXT"), "1\r\nUNIX LINE\r\nOLD MAC\r\nlast without end\r\n");
        EXPECT_EQ(files_open_count(), 0);
        std::filesystem::remove(c.source);
    }
}

TEST_F(NodeInstanceTest, TheCopyReplacesALowerCaseChainTxt)
{
    // The copy takes the name already on disk. A second file in capitals would leave two drop
    // files differing only in case.
    write_file("chain.txt", "old\r\n");
    write_file("CHAIN.003", "new\r\n");
    set_instance("3");
    select_node_instance();
    EXPECT_FALSE(std::filesystem::exists("CHAIN.TXT"));
    EXPECT_EQ(read_file("chain.txt"), "new\r\n");
}

TEST_F(NodeInstanceTest, AMissingNumberedFileStopsButLeavesChainTxt)
{
    write_file("CHAIN.TXT", "still here\r\n");
    set_instance("4");
    EXPECT_EQ(raised_error_number(select_node_instance), ERR_FILE_NOT_FOUND);
    // The title is set before the numbered file is looked for, so it names node 4 even though the
    // selection failed.
    EXPECT_EQ(door.door_title, "KESTREL 3.00 Node (004)");
    EXPECT_EQ(read_file("CHAIN.TXT"), "still here\r\n");

    // The second round has no CHAIN.TXT at all, and the failure must not leave a new one behind.
    std::filesystem::remove("CHAIN.TXT");
    EXPECT_EQ(raised_error_number(select_node_instance), ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists("CHAIN.TXT"));
}

// A drop file named by path: the numbered file beside it is copied there; a
// node directory without one (WWIV 5) keeps its drop file as it is.
TEST_F(NodeInstanceTest, ANamedDropFileDirectoryHoldsTheNumberedFile)
{
    std::filesystem::create_directories("temp/2");
    // A decoy: with drop_file_directory set, the numbered file is looked for there and not in the
    // working directory.
    write_file("CHAIN.002", "the working directory's, never read\r\n");
    write_file("temp/2/chain.txt", "node 2's own\n");
    door.drop_file_directory = "temp/2/";
    set_instance("2");
    select_node_instance();
    EXPECT_EQ(door.door_title, "KESTREL 3.00 Node (002)");
    // A missing numbered file is no error here, unlike in the working directory. The bare LF
    // surviving shows that the file was not rewritten.
    EXPECT_EQ(read_file("temp/2/chain.txt"), "node 2's own\n");
    EXPECT_FALSE(std::filesystem::exists("CHAIN.TXT"));

    // Once the numbered file exists in the node's directory, the same call copies it, and the LF
    // becomes CR LF.
    write_file("temp/2/CHAIN.002", "beside it\n");
    select_node_instance();
    EXPECT_EQ(read_file("temp/2/chain.txt"), "beside it\r\n");
    EXPECT_FALSE(std::filesystem::exists("CHAIN.TXT"));
    EXPECT_EQ(files_open_count(), 0);
}

TEST_F(NodeInstanceTest, AnInstanceNamingAnotherDirectoryIsRefused)
{
    std::filesystem::create_directory("sub");
    write_file("sub/x", "elsewhere\r\n");
    write_file("CHAIN.TXT", "still here\r\n");
    const std::set<std::string> before = directory_listing();
    // Both kinds of slash are refused, and so is "..", which holds no slash at all. The value is
    // turned down before a file is opened or changed, as the unchanged listing and the open count
    // show.
    for (const char* value : {"../x", "/sub/x", "x/../../etc", "..\\x", "sub\\x", ".."}) {
        set_instance(value);
        EXPECT_EQ(raised_error_number(select_node_instance), ERR_BAD_FILE_NAME) << value;
        EXPECT_EQ(read_file("CHAIN.TXT"), "still here\r\n");
        EXPECT_EQ(directory_listing(), before);
        EXPECT_EQ(files_open_count(), 0);
    }
}

// A caller's record with LF line ends, so a copy (CR LF) tells itself apart.
std::string lf_record(const std::string& handle)
{
    std::vector<std::string> lines = sample_chain_lines();
    // Index 1, the second line of the record, is the caller's handle, the field by which these
    // tests tell records apart.
    lines[1] = handle;
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\n";
    return bytes;
}

// Gives the bytes expected after lf_record() of the same handle has been copied.
std::string crlf_record(const std::string& handle)
{
    std::vector<std::string> lines = sample_chain_lines();
    lines[1] = handle;
    return crlf_lines(lines);
}

// Nodes started together: another node's copy lands on CHAIN.TXT between this
// node's copy and its reads, and must not give this node that caller.
TEST_F(NodeInstanceTest, TheCallersRecordComesFromTheNodesOwnCopy)
{
    // Lines past those the door reads are copied all the same.
    write_file("CHAIN.002", lf_record("NODE TWO") + "36\n37\n");
    set_instance("2");
    select_node_instance();
    EXPECT_EQ(read_file("CHAIN.TXT"), crlf_record("NODE TWO") + "36\r\n37\r\n");
    // Plays the other node. It must come after select_node_instance and before the reads: the
    // check above has just shown that this node's copy did reach CHAIN.TXT.
    write_file("CHAIN.TXT", crlf_record("NODE THREE"));

    read_chain_txt();
    // Both readers are checked, since each takes the caller's data on its own. The prefix is
    // enough to tell NODE TWO from NODE THREE.
    EXPECT_EQ(door.user_name.str().substr(0, 8), "NODE TWO");
    EXPECT_EQ(read_chain_items()[1], "NODE TWO");
    EXPECT_EQ(read_file("CHAIN.TXT"), crlf_record("NODE THREE"));
}

// The copy is a new file renamed over CHAIN.TXT: whatever stood there (a
// link, a file holding the source itself) is replaced, never written
// through, and nothing is left behind but CHAIN.TXT.
TEST_F(NodeInstanceTest, TheCopyReplacesChainTxtWithoutWritingThroughIt)
{
    struct Case {
        const char* name;
        std::function<void()> place_chain_txt;
    };
    // In the link cases a copy written through the link would change elsewhere/victim or create
    // elsewhere/new; both are checked after the copy.
    const std::vector<Case> cases = {
        {"absent", [] {}},
        {"a file", [] { write_file("CHAIN.TXT", crlf_record("PREVIOUS")); }},
        {"a link to a file elsewhere",
         [] { std::filesystem::create_symlink("elsewhere/victim", "CHAIN.TXT"); }},
        {"a dangling link", [] { std::filesystem::create_symlink("elsewhere/new", "CHAIN.TXT"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("elsewhere");
        // Removes a link itself, not its target, so each case starts with no CHAIN.TXT. write_file
        // could otherwise follow a link left by the case before.
        std::filesystem::remove("CHAIN.TXT");
        std::filesystem::create_directory("elsewhere");
        write_file("elsewhere/victim", "not the door's\r\n");
        write_file("CHAIN.004", lf_record("FOUR"));
        c.place_chain_txt();
        set_instance("4");
        select_node_instance();
        // symlink_status does not follow links, so this holds only if the link has given way to a
        // real file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("CHAIN.TXT")));
        EXPECT_EQ(read_file("CHAIN.TXT"), crlf_record("FOUR"));
        EXPECT_EQ(read_file("CHAIN.004"), lf_record("FOUR"));
        EXPECT_EQ(read_file("elsewhere/victim"), "not the door's\r\n");
        EXPECT_FALSE(std::filesystem::exists("elsewhere/new"));
        // The exact listing also catches a temporary file left over from the rename.
        EXPECT_EQ(directory_listing(),
                  (std::set<std::string>{"CHAIN.004", "CHAIN.TXT", "elsewhere"}));
    }
}

// CHAIN.TXT and CHAIN.txt both present with instance "txt": two files, the
// lower-case one the source. Copying must neither delete nor truncate it.
TEST_F(NodeInstanceTest, ACaseVariantSourceBesideChainTxtSurvivesTheCopy)
{
    // The two names differ only in case and so need a file system that tells them apart. Instance
    // "txt" makes the numbered name CHAIN.txt, an exact match for the second file.
    write_file("CHAIN.TXT", crlf_record("PREVIOUS"));
    write_file("CHAIN.txt", lf_record("SOURCE"));
    set_instance("txt");
    select_node_instance();
    EXPECT_EQ(read_file("CHAIN.txt"), lf_record("SOURCE"));
    EXPECT_EQ(read_file("CHAIN.TXT"), crlf_record("SOURCE"));
    EXPECT_EQ(door.door_title, "KESTREL 3.00 Node (txt)");
}

// The numbered file that is CHAIN.TXT itself: nothing is copied or deleted,
// and the door reads the numbered file.
TEST_F(NodeInstanceTest, ANumberedFileThatIsChainTxtIsLeftAsItIs)
{
    struct Case {
        const char* name;
        const char* instance;
        const char* numbered;
        std::function<void()> make_chain_txt;
    };
    // Three ways for both names to reach one file: a lookup that ignores case, a second directory
    // entry for the same data, and a link.
    const std::vector<Case> cases = {
        {"found by its case variant", "txt", "CHAIN.txt", [] {}},
        {"a hard link", "2", "CHAIN.002",
         [] { std::filesystem::create_hard_link("CHAIN.002", "CHAIN.TXT"); }},
        {"a symbolic link", "2", "CHAIN.002",
         [] { std::filesystem::create_symlink("CHAIN.002", "CHAIN.TXT"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The listing is a finished set, so removing files while looping over it is harmless.
        for (const auto& entry : directory_listing())
            std::filesystem::remove(entry);
        memory_files_reset();
        write_file(c.numbered, lf_record("ITSELF"));
        c.make_chain_txt();
        const std::set<std::string> before = directory_listing();
        // Taken before the call without following links, so the symbolic link case fails if the
        // link is replaced by a regular file.
        const auto link_kind = std::filesystem::symlink_status(CHAIN_TXT_NAME).type();
        set_instance(c.instance);
        select_node_instance();
        EXPECT_EQ(directory_listing(), before);
        EXPECT_EQ(read_file(c.numbered), lf_record("ITSELF"));
        EXPECT_EQ(std::filesystem::symlink_status(CHAIN_TXT_NAME).type(), link_kind);
        EXPECT_EQ(read_chain_items()[1], "ITSELF");
    }
}

// A copy cut short, by SIGTERM (the door's ending closes every file) or by a
// failed read (a plain stop, which closes nothing), leaves CHAIN.TXT as it
// was and nothing beside it.
TEST_F(NodeInstanceTest, ACopyCutShortLeavesChainTxtAsItWas)
{
    struct Case {
        const char* name;
        FilesEndAction on_sigterm;
        int exit_status; // -1: the failure raised out of the copy
    };
    // SIGTERM's action is the door's normal shutdown in the first case. In the second it raises a
    // device error instead, which stands in for a read that fails midway.
    const std::vector<Case> cases = {
        {"SIGTERM", door_shutdown, 0},
        {"a failed read", [] { raise_runtime_error(ERR_DEVICE_IO); }, -1},
    };
    write_file("CHAIN.TXT", crlf_record("PREVIOUS"));
    write_file("CHAIN.002", "");
    // Two gigabytes in length with hardly any disk space used, so the copy has plenty left to read
    // when it is cut short.
    std::filesystem::resize_file("CHAIN.002", std::uintmax_t{1} << 31); // sparse
    set_instance("2");
    signals_install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files_set_end_action(c.on_sigterm);
        // Raised before the copy starts. The action runs later, inside select_node_instance, which
        // is why the second case's error can be caught coming out of that call.
        std::raise(SIGTERM);
        if (c.exit_status < 0)
            EXPECT_EQ(raised_error_number(select_node_instance), ERR_DEVICE_IO);
        else
            EXPECT_EQ(run_door(select_node_instance), c.exit_status);
        EXPECT_EQ(read_file("CHAIN.TXT"), crlf_record("PREVIOUS"));
        EXPECT_EQ(directory_listing(), (std::set<std::string>{"CHAIN.002", "CHAIN.TXT"}));
        // Holds for the plain stop as well, so the copy has to close its own files when an error
        // passes through it.
        EXPECT_EQ(files_open_count(), 0);
        // signals_install ran once, before the loop, so SIGTERM must still be caught after this
        // reset; its default action would end the test process on the next pass.
        signals_reset();
    }
}

} // namespace
