// door_run in the test process, on the fake clock, keyboard and line: the
// start-up every door gets, its body, and how it ends.
#include "kestrel/doormdm/door_run.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/door_end.h"
#include "kestrel/veldcom/error_log.h"
#include "kestrel/veldcom/key_prompt.h"
#include "kestrel/veldcom/output.h"
#include "support/board_node.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/fakes.h"
#include "support/pty_pair.h"

#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

namespace fs = std::filesystem;

// Thirteen characters long, which fixes where the status line check looks for it, and every log
// entry the tests expect carries it.
constexpr const char* TITLE = "TEST DOOR 1.0";
// The tail of each log entry: the title, then the fake clock's date and time. Because the clock is
// fake, whole log files can be compared exactly.
const std::string LOG_END = "TEST DOOR 1.0 Date >12-24-2026 10:00:00\r\n";

// Twelve lines naming COM4 at 19200, so the line this file sets up should have port 4 and baud
// 19200.
std::vector<std::string> dorinfo_lines()
{
    return {"The Rusty Anchor", "Dave", "Hollis", "COM4", "19200 BAUD,N,8,1", "0", "JOHN", "SMITH",
            "Launceston",       "1",    "50",     "45"};
}

// The indexes count from 0, so these are the file's 20th and 31st lines. Both get the same rate so
// that a test need not care which one is used; a rate of "0" makes the run local.
std::vector<std::string> chain_lines_at(const std::string& rate)
{
    std::vector<std::string> lines = sample_chain_lines();
    lines[19] = rate; // the caller's
    lines[30] = rate; // the port's
    return lines;
}

// What the body found when it ran.
struct LineSeen {
    // Stays false if the body is never called, which tells a run that skipped the body from one
    // that found a line with nothing set.
    bool body_ran = false;
    bool local = false;
    bool opened = false;
    std::int16_t port = 0;
    std::int32_t baud = 0;
    std::int16_t flow = 0;
    // Empty when the line is known by its port number alone.
    std::string named_line;
};

// argc and argv as main gets them: the program's name, then the arguments.
class Argv {
public:
    explicit Argv(std::vector<std::string> arguments) : words(std::move(arguments))
    {
        // The insert comes before any pointer is taken, since it can move the strings and leave
        // earlier pointers dangling.
        words.insert(words.begin(), "door");
        for (std::string& word : words)
            pointers.push_back(word.data());
        // C++ promises main a null pointer at argv[argc]. It is left out of argc(), which counts
        // the words only.
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
    char** argv() { return pointers.data(); }

private:
    std::vector<std::string> words;
    std::vector<char*> pointers;
};

class DoorRunTest : public DoorTest {
protected:
    // The Argv is a local that outlives the call, so the pointers stay good while door_run and the
    // body use them. Gives back the door's exit status.
    int run(std::vector<std::string> arguments, const DoorBody& body)
    {
        Argv argv(std::move(arguments));
        return door_run(argv.argc(), argv.argv(), TITLE, body);
    }

    // Runs with a body that only looks at the line.
    LineSeen run_and_look(std::vector<std::string> arguments)
    {
        LineSeen seen;
        // The look has to happen inside the body: by the time door_run returns the line is closed
        // again, and opened would read false for every run.
        EXPECT_EQ(run(std::move(arguments),
                      [&seen] {
                          const ScriptedLine& line = scripted_line();
                          // Filled by position, so the order here must follow the order of
                          // LineSeen's members.
                          seen = {
                              true,      door.local_mode != 0, line.opened, line.port, line.baud,
                              line.flow, serial_named_line()};
                          // A local run opens no line, so these settings are checked only when
                          // there is one.
                          if (line.opened) {
                              EXPECT_EQ(line.data_bits, 8);
                              EXPECT_EQ(line.parity, 0);
                              EXPECT_EQ(line.use_fossil, 1);
                          }
                      }),
                  0);
        return seen;
    }

    // Held as fixture members so that the settings of whoever runs the tests do not reach the
    // door. A test can still lay its own value over one of them, as the KESTREL_LINE case does.
    ScopedEnv no_console{"KESTREL_CONSOLE", "none"};
    ScopedEnv no_snapshot{"KESTREL_SCREEN_DUMP", std::nullopt};
    ScopedEnv no_line{"KESTREL_LINE", std::nullopt};
};

void plain_body()
{
    // Returns without calling door_shutdown, so the test using it shows that door_run ends the
    // door by itself.
    door_print("Hello");
}

TEST_F(DoorRunTest, RunsTheBodyAfterTheStatusLineAndEnds)
{
    write_file("CHAIN.TXT", crlf_lines(sample_chain_lines()));
    EXPECT_EQ(run({"CHAIN.TXT"}, plain_body), 0);
    // An exact match: the status line is drawn on the local screen and none of it goes to the
    // caller.
    EXPECT_EQ(scripted_line().sent, "Hello");
    EXPECT_FALSE(scripted_line().opened); // closed by door_shutdown
    const std::string status = screen_row_text(25);
    EXPECT_EQ(status.substr(0, 10), "NIGHTHAWK ");
    // The title is set flush right on the 80-column row: 80 - 13 = 67, so it fills the last 13
    // columns.
    EXPECT_EQ(status.substr(80 - std::string(TITLE).size()), TITLE);
    EXPECT_EQ(door.status_fg, 14);
    EXPECT_EQ(door.status_bg, 1);
    // Times are seconds since midnight: 36000 is the fake clock's 10:00:00, and 3540 is 59
    // minutes, so the limit falls at 10:59:00.
    EXPECT_EQ(door.time_limit_end, 36000 + 3540);
    EXPECT_FALSE(fs::exists(ERROR_LOG_NAME));
}

// Boards put the drop file and --line= before, between or after a door's
// own arguments; the door gets its own in their order, each as given.
TEST_F(DoorRunTest, ADoorsOwnArgumentsLeaveOutTheDropFileAndTheLine)
{
    struct Case {
        // Without the program's name, which Argv puts in front.
        std::vector<std::string> arguments;
        std::vector<std::string> own;
    };
    // A drop file is known by the last part of its path in upper, lower or mixed case, so
    // "Door.Sys" is taken out while "mychain.txt" stays. Empty arguments and ones with blanks must
    // come through whole.
    const std::vector<Case> cases = {
        {{}, {}},
        // ENiGMA's socket entry, and kestrel-run's --line= last.
        {{"/bbs/drop/node1/door32.sys", "--line=tcp:127.0.0.1:38943"}, {}},
        {{"/n/chain.txt", "welcome.ans", "--line=stdio"}, {"welcome.ans"}},
        {{"--line=fd:3", "/n/chain.txt", "welcome.ans"}, {"welcome.ans"}},
        {{"walls", "Door.Sys", "--line=telnet:4", "more"}, {"walls", "more"}},
        {{"DORINFO1.DEF", "a b", "", "-x"}, {"a b", "", "-x"}},
        // Names that are no drop file a door reads, and no --line=.
        {{"mychain.txt", "/a/chain.txt.bak", "DORINFO2.DEF", "--line", "/n/"},
         {"mychain.txt", "/a/chain.txt.bak", "DORINFO2.DEF", "--line", "/n/"}},
    };
    for (const Case& c : cases) {
        // Called here with no door running, so the answer can depend on the arguments alone.
        Argv argv(c.arguments);
        EXPECT_EQ(door_arguments(argv.argc(), argv.argv()), c.own)
            << testing::PrintToString(c.arguments);
    }

    // In the body, with the library's start-up done, the same.
    write_file("CHAIN.TXT", crlf_lines(sample_chain_lines()));
    // The same argv goes to door_run and, from the body, to door_arguments, so start-up must leave
    // it fit to be read again.
    Argv argv({"--line=stdio", "CHAIN.TXT", "screen.ans"});
    std::vector<std::string> in_body;
    EXPECT_EQ(door_run(argv.argc(), argv.argv(), TITLE,
                       [&] { in_body = door_arguments(argv.argc(), argv.argv()); }),
              0);
    EXPECT_EQ(in_body, std::vector<std::string>{"screen.ans"});
}

TEST_F(DoorRunTest, EachDropFileSetsUpTheLineAsTheStatisticsDoorDoes)
{
    struct Case {
        std::string file;
        std::vector<std::string> lines;
        LineSeen seen;
        // The value of KESTREL_LINE for the run; cases that leave it out run without one.
        std::optional<std::string> kestrel_line = std::nullopt;
    };
    // For a local run the zeros for port, baud and flow are placeholders that are not compared.
    // DORINFO1.DEF and DOOR32.SYS give flow 0 even at high rates. In DOOR32.SYS, "2" with "7"
    // becomes telnet:7, "1" with "5" becomes fd:5, and "-1" becomes stdio. The last case shows
    // KESTREL_LINE turning a file that says local into a remote run.
    const std::vector<Case> cases = {
        // Port 0 is COM2; flow control above 2400 bit/s.
        {"CHAIN.TXT", chain_lines_at("38400"), {true, false, true, 2, 38400, 3, ""}},
        {"CHAIN.TXT", chain_lines_at("2400"), {true, false, true, 2, 2400, 0, ""}},
        {"CHAIN.TXT", chain_lines_at("0"), {true, true, false, 0, 0, 0, ""}},
        // The port's rate for DOOR.SYS, the caller's for DORINFO1.DEF.
        {"DOOR.SYS",
         sample_door_sys_lines("COM1:", "14400", "19200"),
         {true, false, true, 1, 19200, 3, ""}},
        {"DORINFO1.DEF", dorinfo_lines(), {true, false, true, 4, 19200, 0, ""}},
        // DOOR32.SYS names the line; its rate is never refused.
        {"DOOR32.SYS",
         sample_door32_sys_lines("2", "7", "115200"),
         {true, false, true, 2, 115200, 0, "telnet:7"}},
        {"DOOR32.SYS",
         sample_door32_sys_lines("1", "5", "64000"),
         {true, false, true, 2, 64000, 0, "fd:5"}},
        {"DOOR32.SYS",
         sample_door32_sys_lines("2", "-1", "0"),
         {true, false, true, 2, 0, 0, "stdio"}},
        {"DOOR32.SYS",
         sample_door32_sys_lines("0", "7", "38400"),
         {true, true, false, 0, 0, 0, ""}},
        {"DOOR32.SYS",
         sample_door32_sys_lines("0", "0", "38400"),
         {true, false, true, 2, 38400, 0, "stdio"},
         "stdio"},
    };
    for (const Case& c : cases) {
        reset_door_state();
        fs::remove_all(scratch.path() / c.file);
        write_file(c.file, crlf_lines(c.lines));
        // Lives for one pass of the loop, so one case's value is gone before the next case starts.
        const ScopedEnv line("KESTREL_LINE", c.kestrel_line);
        const LineSeen seen = run_and_look({c.file});
        const std::string which = c.file + " " + c.lines[0] + "/" + c.lines[1];
        EXPECT_TRUE(seen.body_ran) << which;
        EXPECT_EQ(seen.local, c.seen.local) << which;
        EXPECT_EQ(seen.opened, c.seen.opened) << which;
        // The line was never opened in a local run, so its settings mean nothing there.
        if (c.seen.opened) {
            EXPECT_EQ(seen.port, c.seen.port) << which;
            EXPECT_EQ(seen.baud, c.seen.baud) << which;
            EXPECT_EQ(seen.flow, c.seen.flow) << which;
            EXPECT_EQ(seen.named_line, c.seen.named_line) << which;
        }
        EXPECT_FALSE(fs::exists(ERROR_LOG_NAME)) << which;
        fs::remove(c.file);
    }
}

// Only the drop file comes from the directory named; the log stays in the
// working directory.
TEST_F(DoorRunTest, ADropFileNamedByPathIsReadThere)
{
    fs::create_directories("node 1");
    write_file("node 1/door.sys", crlf_lines(sample_door_sys_lines("COM3:", "9600", "9600")));
    // A decoy in the working directory: if it were read in place of the named file, the port would
    // be 2 and not 3.
    write_file("CHAIN.TXT", crlf_lines(sample_chain_lines()));
    const LineSeen seen = run_and_look({"node 1/door.sys"});
    EXPECT_TRUE(seen.body_ran);
    EXPECT_EQ(seen.port, 3);
    EXPECT_EQ(seen.baud, 9600);

    reset_door_state();
    // A missing drop file still ends with status 0; the log is the place where the failure shows.
    EXPECT_EQ(run({"elsewhere/DOOR32.SYS"}, [] { FAIL() << "the body ran"; }), 0);
    EXPECT_EQ(read_file(ERROR_LOG_NAME), "elsewhere/DOOR32.SYS not found Error!" + LOG_END);
    // Looking for the file must not create the directory it was named in.
    EXPECT_FALSE(fs::exists("elsewhere"));
}

TEST_F(DoorRunTest, AFailureBeforeOrOutOfTheBodyIsShownLoggedAndEndsTheDoor)
{
    struct Case {
        const char* what;
        // Cuts the drop file short, so the failure comes while it is read and the body must not
        // run.
        bool short_drop_file;
        DoorBody body;
        std::string shown;
        int number;
    };
    // Each number appears twice, in the message on the screen and in the log entry. An exception
    // from the C++ library, bad_alloc, is reported as error 7 like the door's own errors.
    const std::vector<Case> cases = {
        {"short drop file", true, [] { FAIL() << "the body ran"; },
         "Error 62: Input past end of file", 62},
        {"run-time error", false, [] { raise_runtime_error(ERR_FILE_NOT_FOUND); },
         "Error 53: File not found", 53},
        {"numbered error, no trap", false, [] { raise_numbered_error(ERR_CARRIER_LOST); },
         "Error 255: Unprintable error", 255},
        {"out of memory", false, [] { throw std::bad_alloc(); }, "Error 7: Out of memory", 7},
    };
    for (const Case& c : cases) {
        reset_door_state();
        // The log is compared whole below, so an entry left by the case before would fail this
        // one.
        fs::remove(ERROR_LOG_NAME);
        std::vector<std::string> lines = sample_chain_lines();
        if (c.short_drop_file)
            lines.resize(12);
        write_file("CHAIN.TXT", crlf_lines(lines));
        EXPECT_EQ(run({"CHAIN.TXT"}, c.body), 0) << c.what;
        bool shown = false;
        // The message may stand on any row above the status line, but must start at the first
        // column.
        for (int row = 1; row <= 24; ++row)
            shown |= screen_row_text(row).rfind(c.shown, 0) == 0;
        EXPECT_TRUE(shown) << c.what;
        // For error 53 the entry begins "Error > 53 File >" and goes on with the title and the
        // date.
        EXPECT_EQ(read_file(ERROR_LOG_NAME),
                  "Error > " + std::to_string(c.number) + " File >" + LOG_END)
            << c.what;
        EXPECT_FALSE(scripted_line().opened) << c.what;
        // The message is for the local screen; the caller must not see it.
        EXPECT_EQ(scripted_line().sent.find("Error"), std::string::npos) << c.what;
        // Counts the drop file too, which was still being read when the short one failed.
        EXPECT_EQ(files_open_count(), 0) << c.what;
    }
}

// A failure nothing can report (the log cannot be written) stops plainly.
TEST_F(DoorRunTest, AFailureTheLogCannotTakeStopsPlainly)
{
    write_file("CHAIN.TXT", crlf_lines(sample_chain_lines()));
    // A directory under the log's name makes opening the log for writing fail.
    fs::create_directory(ERROR_LOG_NAME);
    // The stop ends the whole process, so it is run in a child process; the text is matched
    // against what that child writes to standard error.
    EXPECT_EXIT(run({"CHAIN.TXT"}, [] { raise_runtime_error(ERR_FILE_NOT_FOUND); }),
                ::testing::ExitedWithCode(1), "TEST DOOR 1.0 stopped: ");
}

// A body that catches the end of the door cannot go on: whatever it does
// after the catch, the door ends as it would have, nothing more reaches the
// caller, and what the body saves in a file is kept.
TEST_F(DoorRunTest, ABodyThatCatchesTheEndingCannotGoOn)
{
    struct Step {
        const char* name;
        // A plain function pointer, which can be compared with ==; the check on went_on below
        // relies on that.
        void (*run)();
    };
    // Each of these must leave by an exception, since the catch in the body is where the rest of
    // the test happens.
    const Step endings[] = {
        {"the door's own door_shutdown", [] { door_shutdown(); }},
        {"a hang-up in a wait",
         [] {
             scripted_line().carrier = false;
             press_any_key();
         }},
        {"an expired time limit",
         [] {
             // One second beyond the time left, so the limit has surely passed when the wait looks
             // at the clock.
             fake_clock_advance(door.seconds_left + 1.0);
             press_any_key();
         }},
    };
    const Step afters[] = {
        {"prints",
         [] {
             door_print("After the end");
             door_newline();
         }},
        {"waits for a key",
         [] {
             // The key is already waiting, so a door that could go on would get its answer and
             // return from the wait.
             fake_keyboard().push_back("k");
             press_any_key();
         }},
        {"returns", [] {}},
    };
    for (const Step& ending : endings) {
        for (const Step& after : afters) {
            SCOPED_TRACE(std::string(ending.name) + ", then the body " + after.name);
            reset_door_state();
            fs::remove("SAVED.TXT");
            // A rate above 0 makes this a remote run, with a carrier to lose and a line to watch.
            write_file("CHAIN.TXT", crlf_lines(chain_lines_at("38400")));
            std::string sent_at_the_end;
            bool went_on = false;
            const int status = run({"CHAIN.TXT"}, [&] {
                try {
                    ending.run();
                } catch (...) {
                    // Taken before the body does anything more, so any byte sent afterwards shows
                    // up as a difference.
                    sent_at_the_end = scripted_line().sent;
                    const FileHandle saved = file_open_write("SAVED.TXT");
                    file_write(saved, "kept");
                    file_close(saved);
                    after.run();
                    // Reached only if the step returned. Printing and waiting for a key end the
                    // door again by throwing, so they never get here.
                    went_on = true;
                }
            });
            EXPECT_EQ(status, 0);
            // True only for the third step, "returns"; a change in the order of afters must be
            // carried over to this index.
            EXPECT_EQ(went_on, after.run == afters[2].run);
            EXPECT_EQ(scripted_line().sent, sent_at_the_end);
            // The late text must be kept off the local screen as well as off the line.
            EXPECT_EQ(screen_row_text(1).find("After the end"), std::string::npos);
            EXPECT_EQ(read_file("SAVED.TXT"), "kept");
            EXPECT_FALSE(scripted_line().opened);
        }
    }
}

// At namespace scope because the trap is a plain function with nowhere else to record; the test
// clears it before its run.
std::vector<int> trapped_numbers;

void trap_then_end(int number)
{
    // Recorded first, because door_shutdown leaves by an exception and nothing after it would run.
    trapped_numbers.push_back(number);
    door_shutdown();
}

// With trap_events on, the door's trap hears of the lost caller first; the
// end it then calls for is not swallowed either.
TEST_F(DoorRunTest, TheTrapHearsFirstAndItsEndingHolds)
{
    write_file("CHAIN.TXT", crlf_lines(chain_lines_at("38400")));
    trapped_numbers.clear();
    std::string sent_at_the_end;
    EXPECT_EQ(run({"CHAIN.TXT"},
                  [&] {
                      set_numbered_error_trap(trap_then_end);
                      door.trap_events = FLAG_ON;
                      scripted_line().carrier = false;
                      try {
                          press_any_key();
                      } catch (...) {
                          sent_at_the_end = scripted_line().sent;
                      }
                      // Stands after the catch, so it tries to print once the trap's ending has
                      // been swallowed.
                      door_print("After the end");
                  }),
              0);
    // Exactly one entry: neither the shutdown nor the late print may call the trap a second time.
    EXPECT_EQ(trapped_numbers, std::vector<int>{ERR_CARRIER_LOST});
    EXPECT_EQ(scripted_line().sent, sent_at_the_end);
}

} // namespace
