// The Linux driver's transmit buffer and the carrier test that every byte
// makes: bytes wait in the buffer until the line takes them, and the line
// itself is asked about the carrier only now and then.
#pragma once

#include "kestrel/serial/internal/linux_port.h"

#include <cstdint>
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

// Puts a byte of the door, as the line carries it, into the buffer, handing
// the buffer to the line first when it has no room; false when the line
// gave up.
bool transmit_queue(LinuxDriverState& driver, std::string_view bytes);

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
