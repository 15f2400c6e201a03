#include "platform/signals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t end_signalled = 0;
volatile std::sig_atomic_t hangup_signalled = 0;

void note_end_signal(int)
{
    end_signalled = 1;
}

void note_hangup_signal(int)
{
    hangup_signalled = 1;
}

// Without SA_RESTART, so a poll the door is blocked in returns at once.
void catch_signal(int number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(number, &action, nullptr);
}

}  // namespace

void signals_install()
{
    catch_signal(SIGPIPE, SIG_IGN);
    catch_signal(SIGTERM, note_end_signal);
    catch_signal(SIGINT, note_end_signal);
    catch_signal(SIGHUP, note_hangup_signal);
}

bool end_requested()
{
    return end_signalled != 0;
}

bool take_hangup_signal()
{
    if (hangup_signalled == 0)
        return false;
    hangup_signalled = 0;
    return true;
}

void signals_forget_pending()
{
    end_signalled = 0;
    hangup_signalled = 0;
}
