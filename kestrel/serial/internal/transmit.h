// The Linux driver's transmit buffer and the carrier test that every byte
// makes: bytes wait in the buffer until the line takes them, and the line
// itself is asked about the carrier only now and then.
#pragma once

#include "kestrel/serial/internal/linux_port.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// Results of the serial_* writes.
constexpr std::int16_t SENT = -1;
constexpr std::int16_t GAVE_UP = 0;

// A read or a write of the line that failed so is to be made again.
bool line_error_is_retry(int error);

// What handing the buffer to the line came to: SENT or GAVE_UP, and whether
// the last ask of the line on the way found no byte waiting to be read (a
// look for input that follows at once may then skip its read).
struct Flushed {
    std::int16_t result = SENT;
    bool nothing_to_read = false;
};

// Hands the buffer to the line, waiting for it as needed. Watched, it asks
// the line before each write and gives up once the carrier is gone; a
// request to end gives up too. What a door that is to end could not send
// stays for the close, which tries once more; a lost carrier discards it.
Flushed transmit_flush(LinuxDriverState& driver);

// A byte of the door as the line carries it (a UTF-8 glyph, a doubled
// 0xFF), for a line on which bytes change on the way.
using WireBytes = std::string (*)(unsigned char byte);

// Puts a run of the door's bytes into the buffer, each as the line carries
// it (as wire gives it; as it is when wire is null), handing the buffer to
// the line whenever it has no room. Watched, a hang-up the driver knows of
// stops the run, and the line itself is asked again at least every
// CALLS_BETWEEN_LINE_ASKS bytes, so a lost carrier stops it within as many
// (what the buffer held goes with it). How many bytes it took: fewer than
// all when the line gave up.
std::size_t transmit_queue_run(LinuxDriverState& driver, std::string_view run, WireBytes wire);

// Telnet's replies go out behind the door's bytes, in pieces the buffer
// holds.
void transmit_replies(LinuxDriverState& driver, std::string_view replies);

// The carrier test made for every byte: between the asks of the line it
// costs no system call. A lost carrier takes with it what the buffer still
// holds.
bool transmit_carrier_absent(LinuxDriverState& driver);

// A hang-up the driver already knows of (a write, a read or a poll found
// it, or a SIGHUP), asking nothing.
bool transmit_hang_up_known(const LinuxDriverState& driver);

void transmit_discard(LinuxDriverState& driver);

// Every wait begins with the buffer at the caller, and the carrier test
// after it asks the line.
void transmit_begin_wait(LinuxDriverState& driver);

} // namespace kestrel
