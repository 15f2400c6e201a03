/*
 * Runs the body and turns a RuntimeError into its number; an exception of another type passes
 * through.
 */
#include "support/raised_error.h"

#include "kestrel/platform/failures.h"

namespace kestrel {

int raised_error_number(const std::function<void()>& body)
{
    try {
        body();
    } catch (const RuntimeError& failure) {
        return failure.number;
    }
    return 0;
}

} // namespace kestrel
