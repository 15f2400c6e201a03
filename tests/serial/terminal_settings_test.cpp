// The character format a terminal line is given. A pseudo-terminal keeps
// 8 data bits without parity whatever it is told, so the format is checked
// on the settings themselves.
#include "kestrel/serial/internal/line.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

termios found_line()
{
    termios found{};
    found.c_cflag = CS7 | PARENB | CSTOPB | HUPCL;
    found.c_iflag = ICRNL | IXON | IXANY;
    found.c_lflag = ECHO | ICANON | ISIG;
    found.c_oflag = OPOST;
    cfsetispeed(&found, B4800);
    cfsetospeed(&found, B4800);
    return found;
}

TEST(TerminalSettingsTest, DataBitsParityAndOneStopBit)
{
    struct Case {
        std::int16_t data_bits;
        std::int16_t parity;
        tcflag_t format;
    };
    const Case cases[] = {
        {5, 0, CS5},
        {6, 1, CS6 | PARENB | PARODD},
        {7, 2, CS7 | PARENB},
        {8, 0, CS8},
        {8, 1, CS8 | PARENB | PARODD},
        {8, 2, CS8 | PARENB},
        // Outside 5-8 the character size stays as found; parity other
        // than odd or even is none.
        {9, 0, CS7},
        {4, 2, CS7 | PARENB},
        {8, 3, CS8},
    };
    for (const Case& c : cases) {
        LineSettings asked{9600, c.data_bits, c.parity, 0, false};
        termios set = terminal_settings(found_line(), asked);
        EXPECT_EQ(set.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.format)
            << c.data_bits << " bits, parity " << c.parity;
        EXPECT_EQ(cfgetospeed(&set), B9600);
    }
}

TEST(TerminalSettingsTest, BaudZeroKeepsRateAndFormatButStillMakesRaw)
{
    termios set = terminal_settings(found_line(), LineSettings{0, 8, 0, 3, false});
    EXPECT_EQ(set.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), CS7 | PARENB | CSTOPB);
    EXPECT_EQ(cfgetospeed(&set), B4800);
    EXPECT_EQ(set.c_cflag & HUPCL, 0u);
    EXPECT_NE(set.c_cflag & (CLOCAL | CREAD), 0u);
    EXPECT_EQ(set.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(set.c_iflag & (ICRNL | IXANY), 0u);
    EXPECT_EQ(set.c_oflag & OPOST, 0u);
    EXPECT_EQ(set.c_iflag & (IXON | IXOFF), IXON | IXOFF);
    EXPECT_NE(set.c_cflag & CRTSCTS, 0u);
}

TEST(TerminalSettingsTest, KeptFlowControlIsLeftAsFound)
{
    termios set = terminal_settings(found_line(), LineSettings{0, 8, 0, 0, true});
    EXPECT_EQ(set.c_iflag & (IXON | IXOFF | IXANY), IXON | IXANY);
    EXPECT_EQ(set.c_cflag & CRTSCTS, 0u);
}

} // namespace
