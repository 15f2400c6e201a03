#include "kestrel/serial/internal/line_choice.h"

#include "kestrel/platform/internal/process.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrel {

namespace {

// COM1-COM4 by their I/O base addresses.
constexpr std::array<std::int16_t, 4> COM_BASE_ADDRESSES = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::string_view COM_VARIABLE = "KESTREL_COM";

LineChoiceState choice;

// 0-3 for COM1-COM4, given by number or base address; -1 for any other port.
int com_index(std::int16_t port_number)
{
    if (port_number >= 1 && port_number <= 4)
        return port_number - 1;
    auto base = std::find(COM_BASE_ADDRESSES.begin(), COM_BASE_ADDRESSES.end(), port_number);
    if (base == COM_BASE_ADDRESSES.end())
        return -1;
    return static_cast<int>(base - COM_BASE_ADDRESSES.begin());
}

// The line behind a port, and whether a setting named it (else it is the
// COM port's own device).
struct PortLine {
    std::string value;
    bool named = true;
};

std::optional<PortLine> line_for_port(std::int16_t port_number)
{
    if (port_number == 0)
        return std::nullopt;
    if (auto line = process_named_line())
        return PortLine{*line};
    if (!choice.named_line.empty())
        return PortLine{choice.named_line};
    if (port_number > 0) {
        const std::string name = std::string(COM_VARIABLE) + std::to_string(port_number);
        if (auto line = process_env(name.c_str()))
            return PortLine{*line};
    }
    const int index = com_index(port_number);
    if (index < 0)
        return std::nullopt;
    return PortLine{choice.com_devices[static_cast<std::size_t>(index)], false};
}

// A serial port with a modem's carrier: its modem lines answer and carrier
// detect is up. It is opened only to ask: nothing is written or set.
bool is_modem_with_carrier(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int lines = 0;
    const bool answered = terminal_has_modem_lines(fd) && ioctl(fd, TIOCMGET, &lines) == 0;
    close(fd);
    return answered && (lines & TIOCM_CD) != 0;
}

std::string unnamed_port_refusal(std::int16_t port_number, const std::string& device)
{
    return "COM" + std::to_string(com_index(port_number) + 1) + " (" + device +
           ") is no modem with its carrier up: name the caller's line with KESTREL_LINE=stdio "
           "or " +
           std::string(COM_VARIABLE) + std::to_string(port_number) + "=DEVICE";
}

// The kind of line a value names: stdio, fd:N, telnet:N, tcp:HOST:PORT, a
// device path (one holding a /); nullptr for none.
const LineBackend* line_backend_for(const std::string& value)
{
    if (value == "stdio")
        return &STDIO_LINE;
    if (value.starts_with("fd:"))
        return &SOCKET_LINE;
    if (value.starts_with("telnet:"))
        return &TELNET_LINE;
    if (value.starts_with("tcp:"))
        return &TCP_LINE;
    if (value.find('/') != std::string::npos)
        return &TERMINAL_LINE;
    return nullptr;
}

} // namespace

void serial_name_line(const std::string& value)
{
    choice.named_line = value;
}

const std::string& serial_named_line()
{
    return choice.named_line;
}

std::optional<std::string> line_value_for_port(std::int16_t port_number)
{
    std::optional<PortLine> line = line_for_port(port_number);
    if (!line)
        return std::nullopt;
    return std::move(line->value);
}

const LineBackend* line_open_for_port(Line& line, std::int16_t port_number)
{
    const std::optional<PortLine> chosen = line_for_port(port_number);
    if (!chosen)
        return nullptr;
    const LineBackend* backend = line_backend_for(chosen->value);
    if (backend == nullptr) {
        serial_note_line_failure("Line " + chosen->value +
                                 " names no kind of line (stdio, fd:N, telnet:N, "
                                 "tcp:HOST:PORT or a device path)");
        return nullptr;
    }
    // A port nobody named may be anything (on today's machines often the
    // kernel's console): only a modem answering a call is the caller.
    if (!chosen->named && !is_modem_with_carrier(chosen->value)) {
        serial_note_line_failure(unnamed_port_refusal(port_number, chosen->value));
        return nullptr;
    }
    return backend->open(line, chosen->value) ? backend : nullptr;
}

std::vector<std::string> serial_possible_lines()
{
    if (std::optional<std::string> line = process_named_line())
        return {*line};
    std::vector<std::string> lines(choice.com_devices.begin(), choice.com_devices.end());
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        const std::size_t equals = variable.find('=');
        if (equals == std::string_view::npos || !variable.starts_with(COM_VARIABLE))
            continue;
        const std::string_view number =
            variable.substr(COM_VARIABLE.size(), equals - COM_VARIABLE.size());
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos)
            lines.emplace_back(variable.substr(equals + 1));
    }
    return lines;
}

void serial_note_line_failure(const std::string& why)
{
    choice.line_failure = why;
}

const std::string& serial_line_failure()
{
    return choice.line_failure;
}

void line_choice_set_com_devices(const std::array<std::string, 4>& devices)
{
    choice.com_devices = devices;
}

void line_choice_reset()
{
    choice = LineChoiceState{};
}

const LineChoiceState& line_choice_state()
{
    return choice;
}

} // namespace kestrel
