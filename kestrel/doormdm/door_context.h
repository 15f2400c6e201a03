// The one record of a door call, shared by every layer of the door.
//
// Every layer reads and writes the fields of `door` directly; no operation
// takes the context as an argument. Fields keep the order, types and start
// values the drop files and the library's contract give them.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// A text of exactly N characters: a longer value is cut at N, a shorter one
// padded on the right with blanks. It holds no bytes at all until assigned.
template <std::size_t N> class FixedText {
public:
    FixedText() = default;
    FixedText& operator=(std::string_view value)
    {
        text_.assign(value.substr(0, N));
        text_.resize(N, ' ');
        return *this;
    }
    // The whole field, padding included, as the drop file's width keeps it.
    const std::string& str() const { return text_; }
    // The text without the blanks that pad it (blanks inside it stay), as a
    // door shows it: "Hello, " + door.user_name.trimmed().
    std::string trimmed() const { return text_.substr(0, text_.find_last_not_of(' ') + 1); }
    bool operator==(std::string_view other) const { return text_ == other; }

private:
    std::string text_;
};

// The numbers a flag holds as the library writes them.
constexpr std::int16_t FLAG_ON = -1;
constexpr std::int16_t FLAG_OFF = 0;

// A flag of the door context: 0 off, any other value on, the number kept as
// it was written (FLAG_ON as the library writes it, a drop file's 1 as the
// file gives it). It reads as a bool does: if (door.ansi_enabled),
// door.ansi_enabled == true and door.trap_events = true do what they say,
// and two flags are equal when both are on or both off; value() is the
// number itself.
class Flag {
public:
    constexpr Flag() = default;
    constexpr Flag(bool on) : value_(on ? FLAG_ON : FLAG_OFF) {}
    template <std::integral Number>
    requires(!std::same_as<Number, bool>) constexpr Flag(Number number)
        : value_(static_cast<std::int16_t>(number))
    {
    }
    constexpr explicit operator bool() const { return value_ != 0; }
    constexpr std::int16_t value() const { return value_; }
    friend constexpr bool operator==(Flag a, Flag b) { return (a.value_ != 0) == (b.value_ != 0); }

private:
    std::int16_t value_ = FLAG_OFF;
};

constexpr double DEFAULT_IDLE_MINUTES = 5.0;

// What a wait found for the layers above to act on: the caller's time or the
// idle limit ran out, the idle warning begins, or the status line has
// something new to show.
enum class WaitEvent { time_expired, idle_expired, idle_warning, status_changed };

// What the library's waits keep besides their own deadlines. The layers above
// hand it down as data and register what is done when a limit passes, so a
// wait calls nothing above it.
struct WaitRules {
    Flag time_limit = FLAG_OFF; // time_limit_end ends a wait
    Flag idle_limit = FLAG_OFF; // the idle limit ends a wait
    // A chat or an ending under way: no limit runs and no Alt key acts.
    Flag held = FLAG_OFF;
    double last_input = 0.0;    // monotonic seconds of the last byte that counts
    int idle_warning_shown = 0; // the warning's seconds last shown; 0: none
    // What a sysop key did, on the status line's right end until note_until.
    std::string note;
    double note_until = 0.0;
    void (*act)(WaitEvent event) = nullptr;
    // A key of the sysop's keyboard in a remote run, offered before the door
    // sees it: true when it was a sysop key and was acted on. nullptr: the
    // sysop's keys are the door's (the statistics door).
    bool (*sysop_key)(const std::string& key) = nullptr;
};

// What the caller's terminal answered when the door asked; all 0 until
// then.
struct TerminalAnswers {
    Flag asked = FLAG_OFF;
    Flag ansi = FLAG_OFF;  // it answered a cursor position request
    std::int16_t rows = 0; // 0: not known
    std::int16_t columns = 0;
    Flag utf8 = FLAG_OFF; // it shows UTF-8 rather than code page 437
};

struct DoorContext {
    std::int32_t seconds_left = 0;
    std::int32_t time_limit_end = 0;
    FixedText<30> user_name;
    FixedText<40> real_name;
    std::int16_t security_level = 0;
    std::int16_t download_count = 0;
    std::int16_t upload_count = 0;
    std::int16_t age = 0;
    std::int16_t sex = 0; // 1 male, 2 female, 0 anything else
    Flag caller_ansi = 0;
    FixedText<40> bbs_name;
    FixedText<40> sysop_name;
    std::int16_t node_number = 0;
    std::int32_t caller_baud = 0;
    std::int32_t port_speed = 0;
    std::int16_t screen_lines = 0;
    std::int16_t screen_width = 0;
    std::int16_t com_port = 0;
    std::int16_t status_fg = 0;
    std::int16_t status_bg = 0;
    std::int32_t baud_rate = 0;
    Flag local_mode = 0;
    std::int16_t parity = 0; // 0 none, 1 odd, 2 even
    Flag trap_events = 0;
    std::string error_message;
    std::string door_title;
    Flag direct_local_output = 0;
    std::int16_t port_number = 0;
    std::int16_t flow_control = 0; // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both
    Flag use_fossil = 0;
    std::int16_t irq = 0;
    std::int16_t data_bits = 0;
    std::string port_state;
    std::string key_prompt;
    Flag ansi_enabled = 0;
    Flag status_line_on = 0;
    Flag sysop_keys = 0;
    std::int16_t function_key = 0;
    Flag carrier_watch_disabled = 0;
    // Where the drop files are: empty for the working directory, else a
    // directory ending in "/" (a board that names its drop file by path).
    std::string drop_file_directory;
    // The caller's line a DOOR32.SYS run is on, as a line value ("telnet:5",
    // "fd:5", "stdio" or KESTREL_LINE's); empty for a local run and for the
    // drop files that name a port. A run with one is never local and its rate
    // is never refused.
    std::string line_value;
    // Minutes without a byte from the caller (a local key in a local run)
    // that end the call; 0 for no limit. KESTREL_IDLE_MINUTES wins over it.
    double idle_minutes = DEFAULT_IDLE_MINUTES;
    // The door's own log (door_log); empty for DOOR.LOG in the node's
    // directory.
    std::string log_name;
    TerminalAnswers terminal;
    WaitRules wait_rules;
};

// The door context of this run.
extern DoorContext door;

} // namespace kestrel
