#include "support/raised_error.h"

#include "platform/failures.h"

int raised_error_number(const std::function<void()>& body)
{
    try {
        body();
    } catch (const RuntimeError& failure) {
        return failure.number;
    }
    return 0;
}
