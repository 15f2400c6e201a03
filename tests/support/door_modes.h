// Puts the door in one of the ways it can talk: on a scripted caller's line
// or local, with either local output method. Call after reset_door_state.
#pragma once

#include "support/door_test.h"

namespace kestrel {

enum class LocalOutput { direct, console };

// door_init with a 2400 bit/s drop-file rate on port 2: the scripted line is
// opened and carrier watch is on.
void open_scripted_line();
// door_init with rate 0: local mode, no port.
void run_locally();

void use_local_output(LocalOutput method);
const char* local_output_name(LocalOutput method);

// The fixture of tests that watch what the caller's ANSI terminal receives:
// ANSI on, direct local output, on the scripted line.
class AnsiLineTest : public DoorTest {
protected:
    void SetUp() override;
};

} // namespace kestrel
