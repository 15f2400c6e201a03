#include "platform/process.h"

#include "platform/console.h"
#include "platform/screen.h"
#include "platform/snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::string command_line;
std::vector<RestoreAction> restore_actions;
bool stderr_is_line = false;

} // namespace

void process_set_arguments(int argc, char** argv)
{
    command_line.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            command_line.push_back(' ');
        command_line += argv[i];
    }
}

const std::string& process_command_line()
{
    return command_line;
}

std::string process_command_line_upper()
{
    std::string text =
        command_line.substr(std::min(command_line.find_first_not_of(' '), command_line.size()));
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::optional<std::string> process_env(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

void process_on_finish(RestoreAction action)
{
    restore_actions.push_back(action);
}

void process_finish()
{
    // The sysop sees the last screen before the terminals are handed back.
    console_flush();
    screen_dump_if_asked();
    while (!restore_actions.empty()) {
        RestoreAction action = restore_actions.back();
        restore_actions.pop_back();
        action();
    }
}

void process_set_stderr_is_line(bool is_line)
{
    stderr_is_line = is_line;
}

bool process_stderr_is_line()
{
    return stderr_is_line;
}

void process_stop_plainly(const std::string& message)
{
    screen_write(message);
    screen_newline();
    if (!stderr_is_line)
        std::fprintf(stderr, "kestrel: %s\n", message.c_str());
    process_finish();
    std::exit(1);
}
