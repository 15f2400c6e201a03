/*
 * Opens a pseudo-terminal pair, puts the slave into a known state and plays the caller on the
 * master. send and receive work on the master until hang_up closes it, while the slave stays open
 * until the destructor so that its settings can still be read.
 */
#include "run/pty_pair.h"

#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace kestrel {

PtyPair::PtyPair()
{
    char name[256];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    slave_name_ = name;
    // A door the test starts must not hold the caller's end: its closing
    // is the hang-up.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    termios cooked{};
    tcgetattr(slave_, &cooked);
    cooked.c_iflag |= ICRNL | IXON | IXOFF;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    cooked.c_cflag &= ~(CRTSCTS | CLOCAL);
    cooked.c_cflag |= PARODD | HUPCL;
    cfsetispeed(&cooked, B4800);
    cfsetospeed(&cooked, B4800);
    tcsetattr(slave_, TCSANOW, &cooked);
    // The settings are read back, not copied from cooked, because the kernel may not keep all that
    // was asked for.
    tcgetattr(slave_, &initial_);
}

PtyPair::~PtyPair()
{
    hang_up();
    close(slave_);
}

termios PtyPair::slave_settings() const
{
    termios settings{};
    if (tcgetattr(slave_, &settings) != 0)
        throw std::runtime_error("tcgetattr on the slave failed");
    return settings;
}

void PtyPair::send(std::string_view bytes)
{
    // A short write counts as a failure too, so a normal return means that all bytes went out.
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("write to the master failed");
}

std::string PtyPair::receive(int quiet_ms)
{
    std::string got;
    pollfd master = {master_, POLLIN, 0};
    // Each poll starts quiet_ms afresh, so a door that keeps sending keeps this loop running. A
    // hang-up without data left to read ends it.
    while (poll(&master, 1, quiet_ms) > 0 && (master.revents & POLLIN) != 0) {
        char buffer[4096];
        ssize_t count = read(master_, buffer, sizeof buffer);
        if (count <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(count));
    }
    return got;
}

void PtyPair::hang_up()
{
    if (master_ >= 0)
        close(master_);
    // The mark lets the destructor call hang_up again without closing a descriptor number that may
    // have been reused.
    master_ = -1;
}

} // namespace kestrel
