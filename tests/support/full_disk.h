// A full disk for the tests: root writes anywhere, and a link to /dev/full is
// a link, which the door refuses to write through. While a FullDisk lives,
// a write to a regular file past its first room bytes fails as on a full
// disk (the process's file size limit, its signal ignored); creating and
// opening still work. A test that reads its own standard error (a death
// test's is a file) leaves it room and fills the file it means to be full.
#pragma once

#include <csignal>

#include <sys/resource.h>

namespace kestrel {

class FullDisk {
public:
    explicit FullDisk(rlim_t room = 0);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_limit_{};
    struct sigaction saved_action_ {};
};

} // namespace kestrel
