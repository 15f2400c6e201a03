/*
 * Answers as a PC's port would: which rates are accepted, and a modem status whose changes are
 * measured against a value the caller keeps between calls.
 */
#include "kestrel/serial/internal/fossil_uart.h"

#include <algorithm>
#include <array>

#include <sys/ioctl.h>

namespace kestrel {

namespace {

constexpr std::array<std::int32_t, 7> FOSSIL_RATES = {300, 1200, 2400, 4800, 9600, 19200, 38400};

std::int16_t modem_status_bits(int lines)
{
    std::int16_t status = 0;
    if (lines & TIOCM_CTS)
        status |= 0x10;
    if (lines & TIOCM_DSR)
        status |= 0x20;
    if (lines & TIOCM_RI)
        status |= 0x40;
    if (lines & TIOCM_CD)
        status |= 0x80;
    return status;
}

} // namespace

bool fossil_takes_rate(std::int32_t baud)
{
    return baud == 0 ||
           std::find(FOSSIL_RATES.begin(), FOSSIL_RATES.end(), baud) != FOSSIL_RATES.end();
}

std::int16_t uart_modem_status(int lines, std::int16_t& last_status)
{
    const std::int16_t now = modem_status_bits(lines);
    const std::int16_t before = last_status;
    // A line's change bit sits four below it: CTS rising from 0 gives 0x10 and 0x01, so 0x11. The
    // mask leaves out RI, which counts only when it falls.
    std::int16_t changed = static_cast<std::int16_t>(((now ^ before) >> 4) & 0x0B);
    if ((before & 0x40) != 0 && (now & 0x40) == 0)
        changed |= 0x04;
    last_status = now;
    return static_cast<std::int16_t>(now | changed);
}

} // namespace kestrel
