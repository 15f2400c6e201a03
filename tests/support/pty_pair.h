// What the tests check of the pseudo-terminal pair (run/pty_pair.h), and
// the environment a test sets for a while.
#pragma once

#include "run/pty_pair.h"

#include <optional>
#include <string>

namespace kestrel {

// The slave's settings are back as the pair started, but for HUPCL, which is
// left off so that handing the line back does not hang up the caller.
void expect_handed_back_as_found(const PtyPair& pty);
// The slave's settings are exactly as the pair started: nothing set them.
void expect_untouched(const PtyPair& pty);

// Sets an environment variable for its lifetime (nullopt: unsets it), then
// puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace kestrel
