#include "kestrel/serial/internal/line_choice.h"

#include "kestrel/platform/internal/process.h"

#include <algorithm>
#include <array>

namespace kestrel {

namespace {

// COM1-COM4 by their I/O base addresses.
constexpr std::array<std::int16_t, 4> COM_BASE_ADDRESSES = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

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
    if (port_number == 0)
        return std::nullopt;
    if (auto line = process_named_line())
        return line;
    if (!choice.named_line.empty())
        return choice.named_line;
    if (port_number > 0) {
        std::string name = "KESTREL_COM" + std::to_string(port_number);
        if (auto line = process_env(name.c_str()))
            return line;
    }
    int index = com_index(port_number);
    if (index < 0)
        return std::nullopt;
    return "/dev/ttyS" + std::to_string(index);
}

const LineBackend& line_backend_for(const std::string& value)
{
    if (value == "stdio")
        return STDIO_LINE;
    if (value.rfind("fd:", 0) == 0)
        return SOCKET_LINE;
    if (value.rfind("telnet:", 0) == 0)
        return TELNET_LINE;
    if (value.rfind("tcp:", 0) == 0)
        return TCP_LINE;
    return TERMINAL_LINE;
}

void serial_note_line_failure(const std::string& why)
{
    choice.line_failure = why;
}

const std::string& serial_line_failure()
{
    return choice.line_failure;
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
