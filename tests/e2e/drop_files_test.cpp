// The drop file named on the command line decides the caller's port, the
// line's rate and flow control and the status line; the page itself always
// reads CHAIN.TXT.
#include "kestrel/platform/internal/glyphs.h"
#include "support/board_node.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/pty_pair.h"
#include "support/stats_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <termios.h>

using namespace kestrel;

namespace {

// A caller at 19200 on COM4: CHAIN.TXT's caller, by real name.
std::vector<std::string> dorinfo_lines()
{
    // The order of the lines is the format: the local-run test swaps the port at index 3 and the
    // rate at index 4, and the 45 is what the status line shows as minutes left.
    return {"The Rusty Anchor",
            "Dave",
            "Hollis",
            "COM4",
            "19200 BAUD,N,8,1",
            "0",
            "MARA",
            "QUILL",
            "Launceston",
            "1",
            "50",
            "45",
            "-1"};
}

// CHAIN.TXT's caller too.
std::vector<std::string> door_sys_lines(const std::string& port_line)
{
    // The two rates differ on purpose: the status line is expected to say 9600 while the port
    // itself must run at 19200, so mixing them up fails a check.
    std::vector<std::string> lines = sample_door_sys_lines(port_line, "9600", "19200");
    lines[9] = "Mara Quill";
    return lines;
}

// Builds one 100-byte record of zeros, with the name from offset 1 and the node number low byte
// first at offsets 86 and 87. Node 1234 is 0x04D2, so the bytes are D2 and 04. A name longer than
// 85 characters would run into the node bytes.
std::string network_record(const std::string& name, unsigned node)
{
    std::string record(100, '\0');
    record.replace(1, name.size(), name);
    record[86] = static_cast<char>(node & 0xFF);
    record[87] = static_cast<char>(node >> 8);
    return record;
}

// What a run shows of the drop file it read.
struct DropFileSeen {
    int port; // COM2-COM4
    speed_t rate;
    bool flow_control; // XON/XOFF and RTS/CTS
    std::string status_left;
};

// Byte B3 is the vertical line of code page 437. The space after it also ends the hex escape. BAR
// has to stand before the constants below, which are built from it in order of definition.
const std::string BAR = " \xB3 ";
const DropFileSeen CHAIN_TXT_SEEN = {2, B38400, true,
                                     "NIGHTHAWK" + BAR + "38400 Baud" + BAR + "59 Min." + BAR};
const DropFileSeen DOOR_SYS_SEEN = {3, B19200, true,
                                    "Mara Quill" + BAR + "9600 Baud" + BAR + "30 Min." + BAR};
// The one expectation here with flow control off, so a door that switched it on regardless would
// fail on this drop file.
const DropFileSeen DORINFO_SEEN = {4, B19200, false,
                                   "MARA QUILL" + BAR + "19200 Baud" + BAR + "45 Min." + BAR};

class DropFilesRunTest : public ::testing::Test {
protected:
    // All three drop files are present at once, each with its own port, rate and minutes, so a
    // door that picks the wrong one still runs and is caught by what it shows.
    void SetUp() override
    {
        write_file(node() / "CHAIN.TXT", crlf_lines(sample_chain_lines()));
        write_file(node() / "DOOR.SYS", crlf_lines(door_sys_lines("COM3:")));
        write_file(node() / "DORINFO1.DEF", crlf_lines(dorinfo_lines()));
        std::filesystem::create_directory(node() / "data");
        write_file(node() / "data" / "NETWORKS.DAT", network_record("WWIVnet", 1234));
        write_file(node() / "quotes.txt", "Hang up gently.\r\n");
    }

    const std::filesystem::path& node() const { return scratch.path(); }

    // COM2 to COM4 each on a line of their own, so the line the page
    // arrives on names the port the door opened.
    DoorRunOptions options(std::vector<std::string> arguments, bool console)
    {
        DoorRunOptions run;
        run.binary = KESTREL_BINARY;
        run.node_directory = node();
        run.arguments = std::move(arguments);
        // The lines are handed over through the KESTREL_COM2 to KESTREL_COM4 variables set below,
        // so the single line variable stays empty.
        run.line_variable.clear();
        run.console = console;
        for (int port = 2; port <= 4; ++port)
            run.environment.emplace_back("KESTREL_COM" + std::to_string(port),
                                         line(port).slave_name());
        return run;
    }

    // Ports 2 to 4 map to indexes 0 to 2, the same shift used for received. Nothing checks the
    // range, so callers must stay within it.
    PtyPair& line(int port) { return lines[port - 2]; }

    // What the caller on port received, until it holds pattern or
    // timeout_seconds passed.
    std::string receive_until(int port, std::string_view pattern, double timeout_seconds = 10)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
        // Text piles up in received over several calls. A pattern that came earlier returns at
        // once without reading, so a test that runs the door more than once on a port must clear
        // the buffer in between. On timeout the text so far is returned, and the caller has to
        // look for the pattern itself.
        while (received[port - 2].find(pattern) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            received[port - 2] += line(port).receive(20);
        return received[port - 2];
    }

    void expect_line_silent(int port)
    {
        // Joins what was collected earlier with what arrives now, so output from either moment
        // fails the check.
        EXPECT_EQ(received[port - 2] + line(port).receive(20), "") << "COM" << port;
    }

    // Runs the door as far as the page's prompt, checks the line it opened,
    // ends the page with the caller's key and checks the status line.
    void expect_run_reads(const std::vector<std::string>& arguments, const DropFileSeen& seen)
    {
        DoorProcess door(options(arguments, false));
        const std::string page = receive_until(seen.port, PAGE_PROMPT_END);
        // A failed ASSERT leaves this helper but not the test that called it, so the later cases
        // of a loop still run. Going on without the prompt would make the checks below
        // meaningless.
        ASSERT_NE(page.find(PAGE_PROMPT_END), std::string::npos) << door.output();
        EXPECT_NE(page.find("NIGHTHAWK"), std::string::npos);

        // Read while the door waits at the prompt, so these are the settings in force during the
        // page and not those left after it exits.
        const termios settings = line(seen.port).slave_settings();
        EXPECT_EQ(cfgetospeed(&settings), seen.rate);
        EXPECT_EQ((settings.c_cflag & CRTSCTS) != 0, seen.flow_control);
        EXPECT_EQ((settings.c_iflag & IXON) != 0, seen.flow_control);

        line(seen.port).send("x");
        EXPECT_EQ(door.wait_exit(), 0) << door.output();
        const std::string after_key = line(seen.port).receive(20);
        // After the key the door may send backspaces and blanks to wipe its prompt, or nothing at
        // all, since an empty string also gives npos. Any other character fails.
        EXPECT_EQ(after_key.find_first_not_of("\b "), std::string::npos) << after_key;
        for (int port = 2; port <= 4; ++port) {
            if (port != seen.port)
                expect_line_silent(port);
        }
        const Snapshot snapshot = read_snapshot(door.snapshot_path());
        // Compares the start of row 25, as long as the expected text; the rest of the row is left
        // open. Both lengths must be taken after conversion, because the one-byte bar becomes
        // three bytes in UTF-8.
        EXPECT_EQ(snapshot.row_text(25).substr(0, cp437_to_utf8(seen.status_left).size()),
                  cp437_to_utf8(seen.status_left));
        EXPECT_NE(snapshot.row_text(6).find("NIGHTHAWK #1"), std::string::npos);
        // A missing drop file is logged to DEBUG.MUL, so its absence shows that the run went
        // through without that error.
        EXPECT_FALSE(std::filesystem::exists(node() / "DEBUG.MUL"));
    }

    // Declared first, so it is destroyed last, after the lines have been closed.
    ScratchDir scratch;
    PtyPair lines[3];
    std::string received[3];
};

struct CommandLineCase {
    std::vector<std::string> arguments;
    const DropFileSeen* seen;
};

TEST_F(DropFilesRunTest, TheCommandLineChoosesTheDropFile)
{
    // The cases cover names in either letter case, two names in both orders, and the fallback:
    // DORINFO2.DEF is not a name the door takes, so it ends at CHAIN.TXT just as an empty command
    // line does.
    const CommandLineCase cases[] = {
        {{"DOOR.SYS"}, &DOOR_SYS_SEEN},
        {{"door.sys"}, &DOOR_SYS_SEEN},
        {{"DORINFO1.DEF"}, &DORINFO_SEEN},
        {{"Dorinfo1.Def"}, &DORINFO_SEEN},
        {{"CHAIN.TXT", "DOOR.SYS"}, &DOOR_SYS_SEEN},
        {{"DOOR.SYS", "CHAIN.TXT"}, &DOOR_SYS_SEEN}, // the name tested later wins
        {{"DORINFO1.DEF", "DOOR.SYS"}, &DORINFO_SEEN},
        {{"DORINFO2.DEF"}, &CHAIN_TXT_SEEN},
        {{}, &CHAIN_TXT_SEEN},
    };
    for (const CommandLineCase& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        SCOPED_TRACE("kestrel " + shown);
        // Without this the prompt of the previous run would satisfy receive_until at once, and its
        // text would fail the silence check when the next case uses another port.
        for (std::string& bytes : received)
            bytes.clear();
        // A run that wrote no snapshot must not be judged by the one the previous case left.
        std::filesystem::remove(node() / "snapshot.txt");
        expect_run_reads(c.arguments, *c.seen);
    }
}

TEST_F(DropFilesRunTest, TheBoardsLowerCaseNamesAreFound)
{
    // CHAIN.TXT is renamed along with DOOR.SYS because the page needs it whichever drop file is
    // named.
    std::filesystem::rename(node() / "DOOR.SYS", node() / "door.sys");
    std::filesystem::rename(node() / "CHAIN.TXT", node() / "chain.txt");
    expect_run_reads({"door.sys"}, DOOR_SYS_SEEN);
}

TEST_F(DropFilesRunTest, RateZeroRunsLocallyOnEveryDropFile)
{
    std::vector<std::string> door_sys = door_sys_lines("COM3:");
    // Port and rate are both zeroed, while name and minutes stay, so the status line differs from
    // the remote run just in showing (LOCAL) for the baud rate.
    door_sys[0] = "COM0:";
    door_sys[1] = "0";
    write_file(node() / "DOOR.SYS", crlf_lines(door_sys));
    std::vector<std::string> dorinfo = dorinfo_lines();
    dorinfo[3] = "COM0";
    dorinfo[4] = "0 BAUD,N,8,1";
    write_file(node() / "DORINFO1.DEF", crlf_lines(dorinfo));

    const std::pair<const char*, std::string> runs[] = {
        {"DOOR.SYS", "Mara Quill" + BAR + "(LOCAL)" + BAR + "30 Min." + BAR},
        {"DORINFO1.DEF", "MARA QUILL" + BAR + "(LOCAL)" + BAR + "45 Min." + BAR},
    };
    for (const auto& [argument, status_left] : runs) {
        SCOPED_TRACE(argument);
        // There is no caller line to send a key on, so the run gets a console and the key is
        // pressed there.
        DoorProcess door(options({argument}, true));
        EXPECT_EQ(door.wait_exit_pressing_console_key("x"), 0) << door.output();
        // Nothing in this test fills received, so all three ports must be silent, including COM3
        // and COM4 that the files named before the change.
        for (int port = 2; port <= 4; ++port)
            expect_line_silent(port);
        const Snapshot snapshot = read_snapshot(door.snapshot_path());
        EXPECT_EQ(snapshot.row_text(25).substr(0, cp437_to_utf8(status_left).size()),
                  cp437_to_utf8(status_left));
        EXPECT_NE(snapshot.row_text(6).find("NIGHTHAWK #1"), std::string::npos);
    }
}

// A CHAIN.TXT an earlier call left (another caller's) is no CHAIN.TXT: the
// next caller never sees that record.
TEST_F(DropFilesRunTest, WithoutChainTxtThePageFailsAtStageTwo)
{
    std::vector<std::string> earlier_caller = sample_chain_lines();
    // Both the handle and the real name are changed, so neither matches the caller in DOOR.SYS or
    // DORINFO1.DEF.
    earlier_caller[1] = "GREYWING";
    earlier_caller[2] = "Tom Alder";
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "another caller's CHAIN.TXT" : "no CHAIN.TXT");
        // The first pass removes the copy SetUp wrote. Removing a file that is not there returns
        // false and is no error.
        std::filesystem::remove(node() / "CHAIN.TXT");
        if (stale)
            write_file(node() / "CHAIN.TXT", crlf_lines(earlier_caller));
        const std::pair<const char*, int> runs[] = {{"DOOR.SYS", 3}, {"DORINFO1.DEF", 4}};
        for (const auto& [argument, port] : runs) {
            SCOPED_TRACE(argument);
            DoorProcess door(options({argument}, true));
            EXPECT_EQ(door.wait_exit_pressing_console_key(" "), 0) << door.output();
            // The door has already exited, so its output is waiting on the line and a short
            // timeout is enough.
            const std::string caller = receive_until(port, "Ending program", 1);
            EXPECT_NE(caller.find("Error Caused by 2\r\nEnding program"), std::string::npos)
                << caller;
            EXPECT_EQ(caller.find("GREYWING"), std::string::npos);
            EXPECT_EQ(caller.find("Tom Alder"), std::string::npos);
            // The second pass of the outer loop uses the same ports again, and old text would pass
            // for the new run's.
            received[port - 2].clear();
            const Snapshot snapshot = read_snapshot(door.snapshot_path());
            // The message has 17 characters, so 63 blanks fill the row to 80 columns and prove
            // that nothing else stands on it.
            EXPECT_EQ(snapshot.row_text(8), "Error Caused by 2" + std::string(63, ' '));
            EXPECT_EQ(snapshot.screen_text().find("GREYWING"), std::string::npos);
            EXPECT_FALSE(std::filesystem::exists(node() / "DEBUG.MUL"));
            EXPECT_FALSE(std::filesystem::exists(node() / "STATDAT.NET"));
        }
    }
}

// ENiGMA's DOOR32.SYS by its path (comm type 2, handle -1: the caller on
// standard input/output). The caller is the file's; a CHAIN.TXT beside it is
// the page's only when it names him, so one an earlier call left is missing,
// and the CHAIN.TXT of the working directory is never read.
TEST_F(DropFilesRunTest, ADoor32SysNamesTheCallerAndOnlyHisOwnChainTxtIsThePage)
{
    // The drop directory lies below the working directory, where SetUp's CHAIN.TXT for NIGHTHAWK
    // remains as a decoy for the check further down.
    const std::filesystem::path drop = node() / "drop" / "node1";
    std::filesystem::create_directories(drop);
    std::filesystem::copy_file(std::filesystem::path(KESTREL_SOURCE_DIR) /
                                   "tests/fixtures/dropfiles/enigma/door32.sys",
                               drop / "door32.sys");
    std::vector<std::string> other_caller = sample_chain_lines();
    other_caller[1] = "OTHERGUY";
    other_caller[2] = "Otto Guy";
    std::vector<std::string> this_caller = sample_chain_lines();
    this_caller[1] = "CallerOne";
    this_caller[2] = "Caller One";
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> chain_txt;
    };
    const Case cases[] = {{"another caller's CHAIN.TXT", other_caller},
                          {"no CHAIN.TXT", std::nullopt},
                          {"the caller's own CHAIN.TXT", this_caller}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(drop / "CHAIN.TXT");
        if (c.chain_txt)
            write_file(drop / "CHAIN.TXT", crlf_lines(*c.chain_txt));
        DoorRunOptions run = options({(drop / "door32.sys").string()}, false);
        run.caller_line = CallerLine::stdio;
        DoorProcess door(run);
        // An empty optional compares unequal to any vector, so page is true just for the caller's
        // own file. The checks below compare against it and so test both directions: the error
        // must appear without a page and be absent with one.
        const bool page = c.chain_txt == this_caller;
        ASSERT_TRUE(door.wait_for_caller(page ? PAGE_PROMPT_END : "Ending program", 20))
            << door.caller_received();
        // Only the page waits for a key; the error run ends by itself.
        if (page)
            door.send_caller("x");
        EXPECT_EQ(door.wait_exit(20), 0) << door.output();
        const std::string& caller = door.caller_received();
        EXPECT_EQ(caller.find("Error Caused by 2") == std::string::npos, page) << caller;
        EXPECT_EQ(caller.find("CallerOne") != std::string::npos, page) << caller;
        const Snapshot snapshot = read_snapshot(door.snapshot_path());
        EXPECT_EQ(snapshot.row_text(6).find("CallerOne #1") != std::string::npos, page);
        EXPECT_EQ(caller.find("OTHERGUY"), std::string::npos);
        // Holds in every case: this name could come only from the CHAIN.TXT in the working
        // directory.
        EXPECT_EQ(caller.find("NIGHTHAWK"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(node() / "DEBUG.MUL"));
    }

    // Missing, it is the file the board named that the log names.
    std::filesystem::remove(drop / "door32.sys");
    DoorRunOptions run = options({(drop / "door32.sys").string()}, false);
    run.caller_line = CallerLine::stdio;
    DoorProcess door(run);
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_EQ(door.caller_received(), "");
    // The path operator joins the directory to the whole message, giving the full path followed by
    // the error text. The name is expected in capitals although the argument was in lower case.
    const std::string logged = (drop / "DOOR32.SYS not found Error!").string();
    const std::string log = read_file(node() / "DEBUG.MUL");
    EXPECT_EQ(log.substr(0, logged.size()), logged) << log;
}

TEST_F(DropFilesRunTest, AMissingDropFileIsTheSysopsAloneAndLogged)
{
    const std::pair<const char*, std::string> runs[] = {
        {"DOOR.SYS", "DOOR.SYS not found Error!"},
        {"DORINFO1.DEF", "DORINFO1.DEF not found Error!"},
    };
    for (const auto& [argument, message] : runs) {
        SCOPED_TRACE(argument);
        std::filesystem::remove(node() / argument);
        // The log of the first run must go, since the second run's message is expected at the very
        // start of the file.
        std::filesystem::remove(node() / "DEBUG.MUL");
        DoorProcess door(options({argument}, false));
        EXPECT_EQ(door.wait_exit(), 0) << door.output();
        for (int port = 2; port <= 4; ++port)
            expect_line_silent(port);
        const Snapshot snapshot = read_snapshot(door.snapshot_path());
        // The message is padded to the full 80 columns: DOOR.SYS gives 25 characters and 55
        // blanks.
        EXPECT_EQ(snapshot.row_text(1), message + std::string(80 - message.size(), ' '));
        const std::string log = read_file(node() / "DEBUG.MUL");
        const std::string logged = message + "KESTREL 3.00 Node (001) Date >";
        EXPECT_EQ(log.substr(0, logged.size()), logged);
        // What follows the fixed text is checked by length alone, 21 bytes, which also shows that
        // the run logged a single entry.
        EXPECT_EQ(log.size(), logged.size() + 19 + 2) << log;
    }
}

} // namespace
