// What the door's waits block on: the sysop's keyboard, the caller's line and
// the signals that end or wake the door.
#pragma once

// The caller's line registers its descriptor here while the port is open, -1
// when closed. A descriptor that has hung up is dropped from the poll set.
void wait_set_line_fd(int fd);

// Blocks up to max_ms until the keyboard or the line may have input or a
// signal arrived. The real clock driver's idle.
void wait_for_input(int max_ms);

