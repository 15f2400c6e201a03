// Run-time failures and the end of the door.
//
// A failure the PC's run-time would have trapped (file not found, read past
// the end, bad argument ...) is thrown as one exception type carrying the
// classic error number; the fatal error report catches it. Numbered door
// errors (253-255) go through an installable trap that may let the raising
// operation continue. door_shutdown ends the program by throwing DoorEnd,
// which only the program's entry catches.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestrel {

enum RuntimeErrorNumber : int {
    ERR_ILLEGAL_FUNCTION_CALL = 5,
    ERR_OVERFLOW = 6,
    ERR_OUT_OF_MEMORY = 7,
    ERR_INTERNAL = 51,
    ERR_FILE_NOT_FOUND = 53,
    ERR_DEVICE_IO = 57,
    ERR_DISK_FULL = 61,
    ERR_INPUT_PAST_END = 62,
    ERR_BAD_FILE_NAME = 64,
    ERR_PERMISSION_DENIED = 70,
    ERR_PATH_ACCESS = 75,
};

// "File not found" for 53 and so on; "Unprintable error" for a number not in
// the table.
const char* runtime_error_message(int number);

struct RuntimeError : std::runtime_error {
    explicit RuntimeError(int error_number);
    int number;
};

// Throws the RuntimeError of number (ERR_FILE_NOT_FOUND ...).
[[noreturn]] void raise_runtime_error(int number);

// The run-time error a failure from the standard library stands for, so the
// door's error trap handles it like its own: running out of memory is 7, a
// length or index out of range 5, anything else 51; a RuntimeError is itself.
RuntimeError runtime_error_for(const std::exception& failure);

// Thrown by door_shutdown; carries the exit status. Deliberately not a
// std::exception, so no catch of failures can swallow the end of the door;
// a catch (...) that does cannot go on: once thrown, every later output and
// wait throws it again and door_run ends with it. Files keep working.
struct DoorEnd {
    int exit_status;
};

// The trap for numbered door errors. A handler either returns (the raising
// operation goes on) or throws. Without a handler a numbered error is thrown
// as a RuntimeError of that number.
using NumberedErrorTrap = void (*)(int number);
// The door's trap for 253-255 (nullptr: none); a door sets trap_events too.
void set_numbered_error_trap(NumberedErrorTrap trap);
void raise_numbered_error(int number);

// The number of the failure the program's error trap is handling, 0 when
// none; the error log's number form shows it.
int current_error_number();

} // namespace kestrel
