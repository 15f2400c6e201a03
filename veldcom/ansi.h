// The ANSI sequences the door builds for the caller, with the matching action
// on the local screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrel {

void door_locate(std::int16_t row, std::int16_t column);
void door_cls();
// Moves the local cursor; with the status line on, row 25 scrolls the print
// window and lands on row 24 so the status line is never written over.
void place_local_cursor(std::int16_t row, std::int16_t column);

} // namespace kestrel
