/*
 * Plays every NAME.script in a folder by starting this same program again for each, and compares
 * the screen it records with the expected files beside the script. run_suite() collects and sorts
 * the scripts, then play_suite_script() parses one, builds its command, waits for the run and
 * compares. The recorded files and each door's working folder live in one scratch folder, opened
 * before the first script and cleared after the last. With update, differing expected files are
 * written instead of failing.
 */
#include "run/suite.h"

#include "board/board_side.h"
#include "run/script.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrel {

namespace fs = std::filesystem;

namespace {

constexpr int POLL_MS = 10;

std::optional<std::string> read_whole(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // Read as binary, so the comparison is byte for byte, line ends included.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool write_whole(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // The stream buffers what it is given, so a full disk may show only at the flush; testing
    // before it could report success too early.
    return static_cast<bool>(file.flush());
}

// A final newline ends the last line and does not start an empty one: "a\nb\n" gives two lines.
// Blank lines in between are kept.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The first lines that differ, as "expected" against "got".
std::string difference(const std::string& expected, const std::string& got)
{
    const std::vector<std::string> want = lines_of(expected);
    const std::vector<std::string> have = lines_of(got);
    std::string report;
    int shown = 0;
    for (std::size_t i = 0; i < std::max(want.size(), have.size()) && shown < 5; ++i) {
        const std::string a = i < want.size() ? want[i] : "";
        const std::string b = i < have.size() ? have[i] : "";
        if (a == b)
            continue;
        const std::string number = std::to_string(i + 1);
        report.append("    line ").append(number).append(": expected \"").append(a).append("\"\n");
        // The padding puts got right under expected: "    line " and ": " are 11 characters, plus
        // the number's own width.
        report.append(number.size() + 11, ' ').append("got \"").append(b).append("\"\n");
        ++shown;
    }
    return report;
}

const std::string SUITE_PLACEHOLDER = "{suite}";

// The script's own options, {suite} the suite's folder, with the records the
// suite needs before "--".
std::vector<std::string> command_of(const Script& script, const fs::path& suite,
                                    const fs::path& script_file, const fs::path& screen,
                                    const fs::path& colours)
{
    std::vector<std::string> options = script.header_options;
    for (std::string& option : options) {
        // The search goes on after the inserted path. Starting over would never end for a folder
        // whose own name contains {suite}.
        for (std::size_t at = option.find(SUITE_PLACEHOLDER); at != std::string::npos;
             at = option.find(SUITE_PLACEHOLDER, at + suite.string().size()))
            option.replace(at, SUITE_PLACEHOLDER.size(), suite.string());
    }
    std::vector<std::string> command = {"/proc/self/exe"};
    // The records must come before "--", since what follows it is the door's command. A header of
    // --timeout 30 -- ./door becomes --timeout 30 --script F --screen S --screen-colours C --
    // ./door.
    const auto door = std::find(options.begin(), options.end(), "--");
    command.insert(command.end(), options.begin(), door);
    for (const std::string& option :
         {std::string("--script"), script_file.string(), std::string("--screen"), screen.string(),
          std::string("--screen-colours"), colours.string()})
        command.push_back(option);
    command.insert(command.end(), door, options.end());
    return command;
}

struct ScriptRun {
    int status = 0;
    std::string output;
};

ScriptRun run_script(const std::vector<std::string>& command, const fs::path& directory)
{
    DoorChild child = start_door({command, door_environment({}), directory, {}});
    if (!child.failure.empty())
        return {126, child.failure + "\n"};
    // Output is drained on each pass while the child runs, and once more after the loop for what
    // arrived between the last read and its end. The wait lasts as long as the child does.
    while (!door_ended(child)) {
        while (read_door_output(child)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
    while (read_door_output(child)) {
    }
    reap_door(child);
    return {child.status, door_output_report(child)};
}

std::string indented(const std::string& text)
{
    std::string out;
    for (const std::string& line : lines_of(text))
        out += "    " + line + "\n";
    return out;
}

// One expected file against what the run recorded; with update, written.
struct Comparison {
    std::string failure;
    std::string changed; // the file written
};

Comparison compare(const fs::path& expected_file, const fs::path& recorded, bool update,
                   bool needed)
{
    const std::optional<std::string> expected = read_whole(expected_file);
    const std::string got = read_whole(recorded).value_or("");
    // A missing .colours file is no failure and is not created by update either, so colours are
    // compared just for scripts that already have that file. The .screen file is needed.
    if (!expected && !needed)
        return {};
    if (update) {
        // A missing expected file never equals the recorded text, even an empty one, so update
        // creates it. An equal file is left untouched.
        if (expected == got)
            return {};
        if (!write_whole(expected_file, got))
            return {"cannot write " + expected_file.string() + "\n", ""};
        return {"", expected_file.filename().string()};
    }
    if (!expected)
        return {"no " + expected_file.filename().string() + " (--update writes it)\n", ""};
    if (*expected == got)
        return {};
    return {"the screen is not " + expected_file.filename().string() + ":\n" +
                difference(*expected, got),
            ""};
}

// "PASS name" or "FAIL name: why"; true when it passed.
bool play_suite_script(const fs::path& directory, const fs::path& script_file, bool update,
                       const fs::path& scratch)
{
    const std::string name = script_file.stem().string();
    const std::optional<std::string> text = read_whole(script_file);
    Script script = parse_script(text.value_or(""));
    if (!text)
        script.error = "cannot read it";
    else if (std::find(script.header_options.begin(), script.header_options.end(), "--") ==
             script.header_options.end())
        script.error = "its header names no door (#: OPTIONS -- DOOR ARGS)";
    if (!script.error.empty()) {
        std::cout << "FAIL " << name << ": " << script.error << "\n";
        return false;
    }
    const fs::path screen = scratch / (name + ".screen");
    const fs::path colours = scratch / (name + ".colours");
    // Each script's door runs in a folder of its own, empty at the start.
    const fs::path door_folder = scratch / name;
    // The script's path is made absolute for the command because the run starts in this folder,
    // where a relative path would lead elsewhere.
    fs::create_directory(door_folder);
    const ScriptRun run = run_script(
        command_of(script, directory, fs::absolute(script_file), screen, colours), door_folder);
    // A failed run ends here, before any comparison, so update cannot store the screen of a run
    // that broke off.
    if (run.status != 0) {
        std::cout << "FAIL " << name << ": kestrel-run ended with status " << run.status << "\n"
                  << indented(run.output);
        return false;
    }
    std::string failures;
    // Both comparisons are made before the verdict, so one FAIL can report the screen and the
    // colours together. Their texts end in a newline already.
    for (const Comparison& comparison :
         {compare(directory / (name + ".screen"), screen, update, true),
          compare(directory / (name + ".colours"), colours, update, false)}) {
        failures += comparison.failure;
        if (!comparison.changed.empty())
            std::cout << "updated " << comparison.changed << "\n";
    }
    if (!failures.empty()) {
        std::cout << "FAIL " << name << ": " << failures;
        return false;
    }
    std::cout << "PASS " << name << "\n";
    return true;
}

} // namespace

int run_suite(const fs::path& directory, bool update)
{
    std::vector<fs::path> scripts;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception, and the check below reports it.
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        if (entry.path().extension() == ".script")
            scripts.push_back(entry.path());
    }
    if (error || scripts.empty()) {
        std::cout << "kestrel-run: no scripts (NAME.script) in " << directory.string() << "\n";
        return 1;
    }
    // A directory is listed in no particular order; sorting makes the report the same from run to
    // run.
    std::sort(scripts.begin(), scripts.end());
    const NodeFolder scratch = open_node_folder(std::nullopt);
    int passed = 0;
    for (const fs::path& script : scripts)
        passed +=
            play_suite_script(fs::absolute(directory), script, update, scratch.directory) ? 1 : 0;
    clear_node_folder(scratch);
    const int failed = static_cast<int>(scripts.size()) - passed;
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}

} // namespace kestrel
