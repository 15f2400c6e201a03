/*
 * Opens a pseudo-terminal pair sized like the local screen and keeps a thread emptying the master
 * side until the destructor stops it.
 */
#include "bench/micro/drained_pty.h"

#include "kestrel/platform/internal/screen.h"

#include <stdexcept>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrel {

DrainedPty::DrainedPty()
{
    winsize size{};
    size.ws_row = SCREEN_ROWS;
    size.ws_col = SCREEN_COLUMNS;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    name_ = ttyname(slave_);
    reader_ = std::thread([this] {
        char buffer[65536];
        while (!stop_) {
            pollfd ready{master_, POLLIN, 0};
            // The 20 ms timeout lets the loop look at stop_ again even when no bytes come.
            if (poll(&ready, 1, 20) > 0 && read(master_, buffer, sizeof buffer) <= 0)
                break;
        }
    });
}

DrainedPty::~DrainedPty()
{
    stop_ = true;
    // Joined before the closes, so the thread is never left polling a closed descriptor.
    reader_.join();
    close(slave_);
    close(master_);
}

} // namespace kestrel
