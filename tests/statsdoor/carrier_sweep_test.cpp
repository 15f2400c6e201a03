// The caller hanging up at every byte the caller is sent, over the whole
// door run in process, for each way the door can find out: its carrier test
// before the run that byte k begins, or the write of byte k in the middle of
// a run, which gives up at once, with the carrier test after it; the write
// of byte k, which gives up after its tries; SIGHUP while byte k is written;
// and a read, where the door reads. Each run must end
// the one way the door ends on a lost line, (**CARRIER DROPPED**) with
// nothing logged, every file closed and nothing else sent or written.
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "support/board_node.h"
#include "support/case_names.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/fakes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

const std::string CARRIER_DROPPED = "(**CARRIER DROPPED**)";
constexpr long SEND_TRIES = 100;

struct Scenario {
    const char* name;
    void (*arrange)(); // what the node holds beyond the sample
    bool waits_for_a_key;
};

const Scenario SCENARIOS[] = {
    {"ThePage", [] {}, true},
    // The report is printed over the page drawn so far, with its pauses.
    {"TheFatalReport", [] { std::filesystem::remove("quotes.txt"); }, false},
    {"TheRefusalOfACallerWithoutAnsi",
     [] {
         std::vector<std::string> lines = sample_chain_lines();
         lines[13] = "0";
         write_file("CHAIN.TXT", crlf_lines(lines));
     },
     false},
};

struct HangUp {
    const char* name;
    void (*script)(ScriptedLine& line, long k);
    // The bytes the caller got, the hang-up coming at byte k.
    long (*delivered)(long k);
    // Writes the door made: the fewest and the most (a write of byte k that
    // gave up midway through a run is followed by the carrier test, not by
    // more tries); -1 where their number is not the point.
    long (*fewest_write_calls)(long k);
    long (*most_write_calls)(long k);
    // The last byte at which the door can still find the hang-up, from the
    // run without one: later, it ends as it would have anyway.
    long (*last_cut)(const ScriptedLine& whole_run);
    // Only a read finds it, so the caller types the key, not the sysop.
    bool found_by_a_read;
};

long last_byte(const ScriptedLine& whole_run)
{
    return static_cast<long>(whole_run.sent.size()) - 1;
}

const HangUp HANG_UPS[] = {
    {"FoundByTheCarrierTest",
     [](ScriptedLine& line, long k) {
         if (k == 0)
             line.carrier = false;
         else
             line.drop_carrier_after = k;
     },
     [](long k) { return k; }, [](long k) { return k; }, [](long k) { return k + 1; }, last_byte,
     false},
    // The carrier drops between the test and the write: the tries stay for
    // the first byte of a run.
    {"FoundByTheWrite", [](ScriptedLine& line, long k) { line.drop_carrier_at_write = k; },
     [](long k) { return k; }, [](long k) { return k + 1; }, [](long k) { return k + SEND_TRIES; },
     last_byte, false},
    // The board's own hang-up signal: the byte being written still goes,
    // and nothing after it.
    {"FoundBySighup", [](ScriptedLine& line, long k) { line.hangup_signal_at_write = k; },
     [](long k) { return k + 1; }, [](long k) { return k + 1; }, [](long k) { return k + 1; },
     [](const ScriptedLine& whole_run) { return last_byte(whole_run) - 1; }, false},
    // Bytes sent after the hang-up are lost; the key prompt's read finds it.
    {"FoundByARead", [](ScriptedLine& line, long k) { line.hang_up_unseen_after = k; },
     [](long k) { return k; }, [](long) { return -1L; }, [](long) { return -1L; },
     [](const ScriptedLine& whole_run) { return whole_run.sent_at_first_read; }, true},
};

struct Case {
    std::string name;
    Scenario scenario;
    HangUp hang_up;
};

// A read finds a hang-up only where the door reads the caller.
std::vector<Case> all_cases()
{
    std::vector<Case> cases;
    for (const Scenario& scenario : SCENARIOS)
        for (const HangUp& hang_up : HANG_UPS)
            if (scenario.waits_for_a_key || !hang_up.found_by_a_read)
                cases.push_back({std::string(scenario.name) + hang_up.name, scenario, hang_up});
    return cases;
}

// The local screen read row after row, so a message written from the middle
// of a row is found across its wrap.
bool screen_shows(const std::string& text)
{
    std::string screen;
    for (int row = 1; row <= 25; ++row)
        screen += screen_row_text(row);
    return screen.find(text) != std::string::npos;
}

std::set<std::string> node_files()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.insert(entry.path().filename().string());
    return names;
}

class CarrierSweepTest : public DoorTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        write_sample_node(".");
        GetParam().scenario.arrange();
        files_before = node_files();
    }

    // One run from the start, on a line the script sets up; the key the
    // page waits for is typed on the sysop's keyboard, or by the caller
    // where the caller's read is to find the hang-up.
    int run(const std::function<void(ScriptedLine&)>& script)
    {
        reset_door_state();
        std::filesystem::remove("STATDAT.NET");
        script(scripted_line());
        if (GetParam().hang_up.found_by_a_read)
            scripted_line().incoming.push_back('x');
        else
            fake_keyboard().push_back("x");
        return run_kestrel_in_process();
    }

    // What every ending on a lost line shares: the port closed, every file
    // closed, only the bytes before the hang-up sent, and no file beyond an
    // empty STATDAT.NET.
    void expect_clean_end(long delivered)
    {
        EXPECT_FALSE(scripted_line().opened);
        EXPECT_EQ(files_open_count(), 0);
        EXPECT_EQ(scripted_line().sent, full_page.substr(0, static_cast<std::size_t>(delivered)));
        std::set<std::string> allowed = files_before;
        allowed.insert("STATDAT.NET");
        for (const std::string& name : node_files()) {
            EXPECT_EQ(allowed.count(name), 1u) << name;
        }
        if (std::filesystem::exists("STATDAT.NET")) {
            EXPECT_EQ(std::filesystem::file_size("STATDAT.NET"), 0u);
        }
    }

    std::set<std::string> files_before;
    std::string full_page;
};

TEST_P(CarrierSweepTest, EveryCutEndsThroughTheCarrierMessage)
{
    const HangUp& hang_up = GetParam().hang_up;
    ASSERT_EQ(run([](ScriptedLine&) {}), 0);
    full_page = scripted_line().sent;
    const long last_cut = hang_up.last_cut(scripted_line());
    ASSERT_GT(last_cut, 0);
    std::printf("carrier sweep %s %s: %zu bytes, %ld runs\n", GetParam().scenario.name,
                hang_up.name, full_page.size(), last_cut + 1);

    for (long k = 0; k <= last_cut && !HasFailure(); ++k) {
        SCOPED_TRACE("hang-up at byte " + std::to_string(k));
        const int status = run([&](ScriptedLine& line) { hang_up.script(line, k); });
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(screen_shows(CARRIER_DROPPED));
        EXPECT_FALSE(screen_shows("Error Writing"));
        EXPECT_FALSE(std::filesystem::exists("DEBUG.MUL"));
        if (hang_up.fewest_write_calls(k) >= 0) {
            EXPECT_GE(scripted_line().write_calls, hang_up.fewest_write_calls(k));
            EXPECT_LE(scripted_line().write_calls, hang_up.most_write_calls(k));
        }
        expect_clean_end(hang_up.delivered(k));
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CarrierSweepTest, ::testing::ValuesIn(all_cases()), CaseName{});

} // namespace
