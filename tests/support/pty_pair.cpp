/*
 * Compares a pseudo-terminal slave's present settings with those saved at its start, and swaps an
 * environment variable for the length of a scope. The two public checks share one comparison and
 * differ only in which control flag must have been cleared.
 */
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrel {

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
{
    // Copied before the variable is changed, as getenv's pointer may not outlive that. An empty
    // previous_ means it was unset, so the destructor unsets it again.
    if (const char* old = std::getenv(name))
        previous_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

namespace {

// The slave's settings as the pair started, but for the control flags in
// cleared, which must be off.
void expect_settings_as_found(const PtyPair& pty, tcflag_t cleared)
{
    const termios now = pty.slave_settings();
    const termios& found = pty.initial_settings();
    EXPECT_EQ(now.c_iflag, found.c_iflag);
    EXPECT_EQ(now.c_oflag, found.c_oflag);
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    // With HUPCL in cleared the flag must be off now even if it was on at the start; with 0 the
    // flags must match exactly.
    EXPECT_EQ(now.c_cflag, found.c_cflag & ~cleared);
    EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&found));
}

} // namespace

void expect_handed_back_as_found(const PtyPair& pty)
{
    expect_settings_as_found(pty, HUPCL);
}

void expect_untouched(const PtyPair& pty)
{
    expect_settings_as_found(pty, 0);
}

} // namespace kestrel
