// The number of the run-time failure a piece of code raises.
#pragma once

#include <functional>

namespace kestrel {

// The RuntimeError number body raised, 0 when it returned normally.
int raised_error_number(const std::function<void()>& body);

} // namespace kestrel
