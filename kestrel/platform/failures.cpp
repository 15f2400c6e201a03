/*
 * Turns error numbers, errno values and standard library exceptions into RuntimeError, and keeps
 * the trap, the number being handled and the end of the door in one file-local state. Both
 * raise_errno_failure and a numbered error without a trap throw through raise_runtime_error, and
 * the exception takes its text from the message table. end_door stores the exit status before it
 * throws, and end_door_again_if_ended later throws from that stored value.
 */
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/failures.h"

#include <cerrno>
#include <new>

namespace kestrel {

namespace {

FailuresState failures;

} // namespace

const char* runtime_error_message(int number)
{
    switch (number) {
    case ERR_ILLEGAL_FUNCTION_CALL:
        return "Illegal function call";
    case ERR_OVERFLOW:
        return "Overflow";
    case ERR_OUT_OF_MEMORY:
        return "Out of memory";
    case ERR_INTERNAL:
        return "Internal error";
    case ERR_FILE_NOT_FOUND:
        return "File not found";
    case ERR_DEVICE_IO:
        return "Device I/O error";
    case ERR_DISK_FULL:
        return "Disk full";
    case ERR_INPUT_PAST_END:
        return "Input past end of file";
    case ERR_BAD_FILE_NAME:
        return "Bad file name";
    case ERR_PERMISSION_DENIED:
        return "Permission denied";
    case ERR_PATH_ACCESS:
        return "Path/File access error";
    default:
        return "Unprintable error";
    }
}

RuntimeError::RuntimeError(int error_number)
    : std::runtime_error(runtime_error_message(error_number)), number(error_number)
{
}

void raise_runtime_error(int number)
{
    throw RuntimeError(number);
}

RuntimeError runtime_error_for(const std::exception& failure)
{
    // Tested first so that a number survives: a RuntimeError of 53 matches none of the tests below
    // and would come out as 51.
    if (const auto* own = dynamic_cast<const RuntimeError*>(&failure))
        return *own;
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr)
        return RuntimeError(ERR_OUT_OF_MEMORY);
    if (dynamic_cast<const std::length_error*>(&failure) != nullptr ||
        dynamic_cast<const std::out_of_range*>(&failure) != nullptr)
        return RuntimeError(ERR_ILLEGAL_FUNCTION_CALL);
    return RuntimeError(ERR_INTERNAL);
}

void raise_errno_failure(int saved_errno)
{
    // No case needs a break, because raise_runtime_error never returns: ENOENT cannot run on into
    // the permission group.
    switch (saved_errno) {
    case ENOENT:
        raise_runtime_error(ERR_FILE_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        raise_runtime_error(ERR_PERMISSION_DENIED);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        raise_runtime_error(ERR_DISK_FULL);
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        raise_runtime_error(ERR_BAD_FILE_NAME);
    case EIO:
        raise_runtime_error(ERR_DEVICE_IO);
    default:
        // A directory where a file belongs, a loop of links and the rest.
        raise_runtime_error(ERR_PATH_ACCESS);
    }
}

void set_numbered_error_trap(NumberedErrorTrap trap)
{
    failures.numbered_error_trap = trap;
}

void raise_numbered_error(int number)
{
    if (failures.numbered_error_trap == nullptr)
        raise_runtime_error(number);
    // When the trap returns, so does this call, and the caller carries on.
    failures.numbered_error_trap(number);
}

int current_error_number()
{
    return failures.error_being_handled;
}

void set_current_error_number(int number)
{
    failures.error_being_handled = number;
}

void end_door(int exit_status)
{
    failures.end_status = exit_status;
    throw DoorEnd{exit_status};
}

void end_door_again_if_ended()
{
    // Asks whether a status was stored, not whether it is nonzero, so an end with status 0 is
    // thrown again too.
    if (failures.end_status)
        throw DoorEnd{*failures.end_status};
}

void failures_reset()
{
    // Also forgets a recorded end, so end_door_again_if_ended stops throwing.
    failures = FailuresState{};
}

const FailuresState& failures_state()
{
    return failures;
}

} // namespace kestrel
