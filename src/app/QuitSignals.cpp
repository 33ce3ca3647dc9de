/*
 * Turns process signals into callbacks on the event loop by way of a pipe. The handler can
 * interrupt any code, so it only writes the signal number as one byte; the loop then finds the
 * read end readable, and readPending() passes each byte to onSignal. The write end and the
 * previous actions are file-wide state, so this relies on one instance at a time.
 */
#include "app/QuitSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    std::atomic<int> signalWriteEnd { -1 };
    struct sigaction previousActions[3];

    void handleSignal (int number)
    {
        // async-signal-safe only: one write into a non-blocking pipe
        const auto savedErrno = errno;
        const auto fd = signalWriteEnd.load();

        if (fd >= 0)
        {
            const auto byte = (unsigned char) number;
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
        }

        errno = savedErrno;
    }
}

juce::Array<int> QuitSignals::getCaughtSignals()
{
    return { SIGTERM, SIGHUP, SIGINT };
}

QuitSignals::QuitSignals()
{
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    // Set before the handlers are installed, so the first signal already finds the pipe.
    signalWriteEnd = pipeEnds[1];

    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int) { readPending(); });

    const auto signals = getCaughtSignals();

    for (int i = 0; i < signals.size(); ++i)
    {
        struct sigaction action {};
        action.sa_handler = handleSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset (&action.sa_mask);
        ::sigaction (signals[i], &action, &previousActions[i]);
    }

    installed = true;
}

QuitSignals::~QuitSignals()
{
    if (installed)
    {
        // The previous actions return before the pipe closes, so later signals no longer come to
        // handleSignal().
        const auto signals = getCaughtSignals();

        for (int i = 0; i < signals.size(); ++i)
            ::sigaction (signals[i], &previousActions[i], nullptr);

        juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    }

    signalWriteEnd = -1;

    for (auto fd : pipeEnds)
        if (fd >= 0)
            ::close (fd);
}

void QuitSignals::readPending()
{
    unsigned char bytes[16];

    for (;;)
    {
        const auto n = ::read (pipeEnds[0], bytes, sizeof (bytes));

        // The read end is non-blocking, so an emptied pipe gives -1 and ends the loop.
        if (n <= 0)
            break;

        for (ssize_t i = 0; i < n; ++i)
            if (onSignal != nullptr)
                onSignal ((int) bytes[i]);
    }
}
