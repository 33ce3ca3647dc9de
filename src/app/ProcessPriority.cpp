/*
 * Turns a priority class into nice values and sets them thread by thread. The class and the id of
 * the lowered thread are plain statics without a lock, which is why one thread has to make all the
 * calls. Each change goes through targetNice, which weighs the wish against the floor from
 * getLowestAllowedNice and the thread's present value.
 */
#include "app/ProcessPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    ProcessPriority::Class currentClass = ProcessPriority::Class::normal;
    pid_t loweredThread = 0;

    pid_t currentTid() noexcept
    {
        return (pid_t) ::syscall (SYS_gettid);
    }

    void applyToThread (pid_t tid, ProcessPriority::Class c, int lowest)
    {
        const auto current = ProcessPriority::getThreadNice ((int) tid);
        const auto target = ProcessPriority::targetNice (c, tid == loweredThread, lowest, current);

        if (target != current)
            ::setpriority (PRIO_PROCESS, (id_t) tid, target);   // refused: the thread stays as it is
    }
}

int ProcessPriority::requestedNice (Class c) noexcept
{
    switch (c)
    {
        case Class::high:     return -5;
        case Class::realtime: return -10;
        case Class::normal:   break;
    }

    return 0;
}

int ProcessPriority::targetNice (Class c, bool threadLowered, int lowestAllowedNice, int currentNice) noexcept
{
    // For a lowered thread in the realtime class this is -10 + 5 = -5.
    const auto desired = juce::jlimit (-20, 19, requestedNice (c) + (threadLowered ? belowNormalOffset : 0));

    if (desired >= currentNice)
        return desired;

    // With -10 desired and 0 now, a floor of -5 gives -5; a floor of 20 gives max (-10, min (20,
    // 0)) = 0, so nothing changes.
    return juce::jmax (desired, juce::jmin (lowestAllowedNice, currentNice));
}

int ProcessPriority::getLowestAllowedNice()
{
    if (::geteuid() == 0)
        return -20;

    rlimit limit {};

    // 20 lies above every nice value, so targetNice will not go down at all.
    if (::getrlimit (RLIMIT_NICE, &limit) != 0)
        return 20;

    if (limit.rlim_cur == RLIM_INFINITY)
        return -20;

    // A soft limit of 25 gives a floor of -5.
    return juce::jlimit (-20, 20, 20 - (int) limit.rlim_cur);
}

void ProcessPriority::setProcessPriorityClass (Class c)
{
    if (c == currentClass)
        return;

    currentClass = c;
    applyToAllThreads();
}

ProcessPriority::Class ProcessPriority::getProcessPriorityClass() noexcept
{
    return currentClass;
}

void ProcessPriority::lowerCurrentThreadBelowNormal()
{
    // Stored before applying, because applyToThread compares ids with it to add the offset.
    loweredThread = currentTid();
    applyToThread (loweredThread, currentClass, getLowestAllowedNice());
}

int ProcessPriority::getThreadNice (int tid)
{
    // -1 is a valid nice value, so only errno tells a failure, and it must be cleared first.
    errno = 0;
    const auto nice = ::getpriority (PRIO_PROCESS, (id_t) (tid == 0 ? currentTid() : tid));
    return errno == 0 ? nice : 0;
}

void ProcessPriority::resetForTests()
{
    currentClass = Class::normal;
    loweredThread = 0;
    applyToAllThreads();
}

void ProcessPriority::applyToAllThreads()
{
    const auto lowest = getLowestAllowedNice();

    // A thread may end during the walk; its calls then just fail.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
    {
        const auto tid = entry.getFile().getFileName().getIntValue();

        if (tid > 0)
            applyToThread ((pid_t) tid, currentClass, lowest);
    }
}
