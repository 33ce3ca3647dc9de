#include "app/InstanceHandover.h"
#include "engine/SettingsFolder.h"
#include "engine/ThreadName.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    // the running instance's one-byte answer to a hand-over
    constexpr char answerTaken = 1;
    constexpr char answerQuitting = 2;

    bool makeAddress (const juce::File& file, sockaddr_un& address)
    {
        const auto path = file.getFullPathName().toStdString();
        address = {};
        address.sun_family = AF_UNIX;

        if (path.empty() || path.size() >= sizeof (address.sun_path))
            return false;

        std::copy (path.begin(), path.end(), address.sun_path);
        return true;
    }

    bool waitFor (int fd, short events, int timeoutMs)
    {
        pollfd p { fd, events, 0 };
        return ::poll (&p, 1, timeoutMs) > 0 && (p.revents & events) != 0;
    }

    bool sendAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto n = ::send (fd, data, size, MSG_NOSIGNAL);

            if (n <= 0)
                return false;

            data += n;
            size -= (size_t) n;
        }

        return true;
    }

    /** Receives exactly size bytes before the deadline (milliseconds counter). */
    bool receiveAll (int fd, char* data, size_t size, juce::uint32 deadline)
    {
        while (size > 0)
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (now >= deadline || ! waitFor (fd, POLLIN, (int) (deadline - now)))
                return false;

            const auto n = ::recv (fd, data, size, 0);

            if (n <= 0)
                return false;

            data += n;
            size -= (size_t) n;
        }

        return true;
    }

    /** A connect that gives up after the time-out: with the listener's backlog full a
        plain connect() would wait for good, holding the start lock. */
    /** 0 when connected, else the error (ETIMEDOUT when the listener never took it). */
    int connectWithin (int fd, const sockaddr_un& address, int timeoutMs)
    {
        const auto flags = ::fcntl (fd, F_GETFL, 0);

        if (flags < 0 || ::fcntl (fd, F_SETFL, flags | O_NONBLOCK) != 0)
            return errno;

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        int result = ETIMEDOUT;

        for (;;)
        {
            if (::connect (fd, (const sockaddr*) &address, sizeof (address)) == 0)
            {
                result = 0;
                break;
            }

            const auto error = errno;

            if (error == EINPROGRESS)
            {
                const auto now = juce::Time::getMillisecondCounter();

                if (now < deadline && waitFor (fd, POLLOUT, (int) (deadline - now)))
                {
                    socklen_t length = sizeof (result);

                    if (::getsockopt (fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0)
                        result = errno;
                }

                break;
            }

            // a full backlog answers at once on a local socket: try again until the time-out
            if (error != EAGAIN || juce::Time::getMillisecondCounter() >= deadline)
            {
                result = error == EAGAIN ? ETIMEDOUT : error;
                break;
            }

            juce::Thread::sleep (20);
        }

        ::fcntl (fd, F_SETFL, flags);
        return result;
    }

    /** Serialises the decision between starts that race each other. */
    struct ScopedFileLock
    {
        explicit ScopedFileLock (const juce::File& f)
            : fd (::open (f.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
        {
            if (fd >= 0)
                ::flock (fd, LOCK_EX);
        }

        ~ScopedFileLock()
        {
            if (fd >= 0)
                ::close (fd);   // releases the lock
        }

        int fd;
    };
}

InstanceHandover::InstanceHandover (const juce::File& f)
    : juce::Thread ("Instance Handover"), socketFile (f)
{
}

InstanceHandover::~InstanceHandover()
{
    // The name goes first, so that no start connects any more; the thread then answers
    // the ones already waiting before it ends. A later start that finds the name gone
    // binds its own, which this one must not remove.
    if (listenFd >= 0)
        ::unlink (socketFile.getFullPathName().toRawUTF8());

    signalThreadShouldExit();
    stopThread (3000);
    cancelPendingUpdate();

    if (listenFd >= 0)
        ::close (listenFd);
}

juce::File InstanceHandover::getDefaultSocketFile()
{
    return getSettingsFile ("instance.socket");
}

InstanceHandover::Result InstanceHandover::start (const juce::String& commandLine, int answerTimeoutMs)
{
    jassert (listenFd < 0);

    sockaddr_un address;

    if (! makeAddress (socketFile, address) || ! socketFile.getParentDirectory().createDirectory())
        return Result::unavailable;

    const ScopedFileLock lock (socketFile.getSiblingFile (socketFile.getFileName() + ".lock"));

    // A running instance that is quitting says so; this start then waits for it to go
    // and runs on its own.
    const auto quittingDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) quittingWaitMs;
    int client = -1;
    int connectError = 0;

    for (;;)
    {
        client = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (client < 0)
            return Result::unavailable;

        connectError = connectWithin (client, address, answerTimeoutMs);

        if (connectError != 0)
            break;

        // Someone listens: hand over, length first. Without an answer the running one is
        // busy or hung; starting a second program on the same settings would be worse,
        // so this start ends and says so.
        auto utf8 = commandLine.toStdString();
        utf8.resize (juce::jmin (utf8.size(), (size_t) maxCommandLineBytes));
        const auto size = (juce::uint32) utf8.size();
        const char header[4] = { (char) (size & 0xff), (char) ((size >> 8) & 0xff),
                                 (char) ((size >> 16) & 0xff), (char) ((size >> 24) & 0xff) };
        char answer = 0;
        const auto answered = sendAll (client, header, 4) && sendAll (client, utf8.data(), utf8.size())
                               && receiveAll (client, &answer, 1, juce::Time::getMillisecondCounter() + (juce::uint32) answerTimeoutMs);

        ::close (client);

        if (answered && answer == answerTaken)
            return Result::handedOver;

        if (! answered || answer != answerQuitting || juce::Time::getMillisecondCounter() >= quittingDeadline)
            return Result::noAnswer;

        juce::Thread::sleep (100);
    }

    ::close (client);

    // A socket file whose listener is alive but does not take the connection in time
    // (its backlog is full): not ours to replace.
    if (connectError == ETIMEDOUT)
        return Result::noAnswer;

    // Nobody answers: a socket file left behind by a killed run, or none at all.
    ::unlink (address.sun_path);

    listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listenFd < 0)
        return Result::unavailable;

    if (::bind (listenFd, (const sockaddr*) &address, sizeof (address)) != 0
         || ::chmod (address.sun_path, 0600) != 0
         || ::listen (listenFd, 16) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return Result::unavailable;
    }

    startThread();
    return Result::firstInstance;
}

void InstanceHandover::run()
{
    ThreadName::set ("Handover");

    while (! threadShouldExit())
    {
        if (! waitFor (listenFd, POLLIN, 100))
            continue;

        const auto connection = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection >= 0)
        {
            serveOne (connection);
            ::close (connection);
        }
    }

    // connections that arrived before the socket's name went: told that this one ends
    refusing = true;

    while (waitFor (listenFd, POLLIN, 0))
    {
        const auto connection = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection < 0)
            break;

        serveOne (connection);
        ::close (connection);
    }
}

void InstanceHandover::serveOne (int connection)
{
    // One deadline for the whole message: a client trickling bytes must not hold the
    // only serving thread.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) messageDeadlineMs;
    unsigned char header[4] {};

    if (! receiveAll (connection, (char*) header, 4, deadline))
        return;

    const auto size = (juce::uint32) header[0] | ((juce::uint32) header[1] << 8)
                      | ((juce::uint32) header[2] << 16) | ((juce::uint32) header[3] << 24);

    if (size > (juce::uint32) maxCommandLineBytes)
        return;

    juce::HeapBlock<char> text ((size_t) size + 1, true);

    if (size > 0 && ! receiveAll (connection, text.get(), size, deadline))
        return;

    if (refusing)
    {
        sendAll (connection, &answerQuitting, 1);
        return;
    }

    {
        const juce::ScopedLock sl (pendingLock);
        pending.add (juce::String::fromUTF8 (text.get(), (int) size));
    }

    triggerAsyncUpdate();

    sendAll (connection, &answerTaken, 1);
}

void InstanceHandover::handleAsyncUpdate()
{
    juce::StringArray lines;

    {
        const juce::ScopedLock sl (pendingLock);
        lines.swapWith (pending);
    }

    for (auto& line : lines)
        if (onCommandLine != nullptr)
            onCommandLine (line);
}
