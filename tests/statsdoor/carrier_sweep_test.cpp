// The carrier lost at every byte the caller is sent, over the whole door run
// in process: before byte k, where the door's carrier test finds it gone, and
// between that test and the write of byte k, where the write gives up after
// its tries. Each run must end the one way the door ends on a lost line, with
// every file closed and nothing else sent or written.
#include "platform/files.h"
#include "support/board_node.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/fakes.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string CARRIER_DROPPED = "(**CARRIER DROPPED**)";
const std::string WRITE_FAILED = "Error Writing Character to Com Port.  ";
const std::string WRITE_FAILED_LOG_LINE =
    WRITE_FAILED + "KESTREL 3.00 Node (001) Date >12-24-2026 10:00:00\r\n";
constexpr long SEND_TRIES = 100;

struct Scenario {
    const char* name;
    void (*arrange)(); // what the node holds beyond the sample
};

const Scenario SCENARIOS[] = {
    {"ThePage", [] {}},
    // The report is printed over the page drawn so far, with its pauses.
    {"TheFatalReport", [] { std::filesystem::remove("quotes.txt"); }},
    {"TheRefusalOfACallerWithoutAnsi",
     [] {
         std::vector<std::string> lines = sample_chain_lines();
         lines[13] = "0";
         write_file("CHAIN.TXT", crlf_lines(lines));
     }},
};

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

class CarrierSweepTest : public DoorTest, public ::testing::WithParamInterface<Scenario> {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        write_sample_node(".");
        GetParam().arrange();
        files_before = node_files();
    }

    // One run from the start, on a line the script sets up; the key the
    // page waits for is typed on the sysop's keyboard.
    int run(void (*script)(ScriptedLine& line, long k), long k)
    {
        reset_door_state();
        std::filesystem::remove("STATDAT.NET");
        script(scripted_line(), k);
        fake_keyboard().push_back("x");
        return run_kestrel_in_process();
    }

    // What every ending on a lost line shares: the port closed, every file
    // closed, only the first k bytes sent, and no file beyond an empty
    // STATDAT.NET and the log the ending itself writes.
    void expect_clean_end(long k, const char* log_name)
    {
        EXPECT_FALSE(scripted_line().opened);
        EXPECT_EQ(files_open_count(), 0);
        EXPECT_EQ(scripted_line().sent, full_page.substr(0, static_cast<std::size_t>(k)));
        std::set<std::string> allowed = files_before;
        allowed.insert("STATDAT.NET");
        if (log_name != nullptr)
            allowed.insert(log_name);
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

TEST_P(CarrierSweepTest, EveryCutEndsThroughTheCarrierMessageOrTheFailedWrite)
{
    ASSERT_EQ(run([](ScriptedLine&, long) {}, 0), 0);
    full_page = scripted_line().sent;
    ASSERT_FALSE(full_page.empty());
    const long length = static_cast<long>(full_page.size());
    std::printf("carrier sweep %s: %ld bytes, %ld runs\n", GetParam().name, length, 2 * length);

    for (long k = 0; k < length && !HasFailure(); ++k) {
        SCOPED_TRACE("carrier lost before byte " + std::to_string(k));
        const int status = run(
            [](ScriptedLine& line, long before) {
                if (before == 0)
                    line.carrier = false;
                else
                    line.drop_carrier_after = before;
            },
            k);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(screen_shows(CARRIER_DROPPED));
        EXPECT_FALSE(std::filesystem::exists("DEBUG.MUL"));
        expect_clean_end(k, nullptr);
    }

    for (long k = 0; k < length && !HasFailure(); ++k) {
        SCOPED_TRACE("carrier lost while byte " + std::to_string(k) + " was written");
        std::filesystem::remove("DEBUG.MUL");
        const int status =
            run([](ScriptedLine& line, long at) { line.drop_carrier_at_write = at; }, k);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(scripted_line().write_calls, k + SEND_TRIES);
        EXPECT_TRUE(screen_shows(WRITE_FAILED));
        EXPECT_FALSE(screen_shows(CARRIER_DROPPED));
        EXPECT_EQ(read_file("DEBUG.MUL"), WRITE_FAILED_LOG_LINE);
        expect_clean_end(k, "DEBUG.MUL");
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CarrierSweepTest, ::testing::ValuesIn(SCENARIOS),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
