// The PC's port as the door knew it: a FOSSIL driver's answers and a UART's
// modem status register, made from what the line says.
#pragma once

#include <cstdint>

namespace kestrel {

// What a FOSSIL answers to its initialisation, written back into irq.
constexpr std::int16_t FOSSIL_ANSWER = 0x1954;

// The FOSSIL sets the rates it knows (and 0, the rate as found); at any
// other it sets none and leaves flow control alone.
bool fossil_takes_rate(std::int32_t baud);

// The UART's modem status register from the line's modem lines (TIOCM_*):
// the lines in bits 4-7, in bits 0-3 what changed since last_status (for RI
// only its falling edge). last_status becomes the lines' bits.
std::int16_t uart_modem_status(int lines, std::int16_t& last_status);

} // namespace kestrel
