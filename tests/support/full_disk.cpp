/*
 * Makes long writes return an error by lowering the file size limit, with SIGXFSZ ignored because
 * it would otherwise kill the process.
 */
#include "support/full_disk.h"

#include <stdexcept>

namespace kestrel {

FullDisk::FullDisk(rlim_t room)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (getrlimit(RLIMIT_FSIZE, &saved_limit_) != 0 ||
        sigaction(SIGXFSZ, &ignore, &saved_action_) != 0)
        throw std::runtime_error("cannot fill the disk");
    rlimit full = saved_limit_;
    // Only the soft limit drops; the untouched hard limit lets the destructor raise it again
    // without privileges.
    full.rlim_cur = room;
    setrlimit(RLIMIT_FSIZE, &full);
}

FullDisk::~FullDisk()
{
    setrlimit(RLIMIT_FSIZE, &saved_limit_);
    sigaction(SIGXFSZ, &saved_action_, nullptr);
}

} // namespace kestrel
