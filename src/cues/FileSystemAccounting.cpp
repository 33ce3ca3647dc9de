#include "cues/FileSystemAccounting.h"

#include "engine/FileCloser.h"
#include "engine/KernelFile.h"
#include "engine/ThreadName.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
    constexpr juce::uint32 mountTableLifetimeMs = 1000;
    constexpr int maxLinksFollowed = 40;   // as the kernel's own walk
    constexpr size_t maxPathsKept = 4096;
    // Past maxPathsKept, each new path lets go of at most this many of the least
    // recently asked idle ones, looked for among this many from the oldest end.
    constexpr int pathsForgottenAtOnce = 4;
    constexpr int pathsLookedAtToForget = 64;
    std::atomic<int> walkerNumbering { 0 };

    juce::String joinParts (const std::vector<juce::String>& parts, size_t from)
    {
        juce::String text;

        for (auto i = from; i < parts.size(); ++i)
            text << "/" << parts[i];

        return text;
    }

    std::vector<juce::String> splitParts (const juce::String& path)
    {
        std::vector<juce::String> parts;

        for (auto& p : juce::StringArray::fromTokens (path, "/", ""))
            if (p.isNotEmpty() && p != ".")
                parts.push_back (p);

        return parts;
    }


    /** The mount table names "\040" for a space, and so on. */
    juce::String unescapeMountPath (const juce::String& field)
    {
        juce::MemoryOutputStream out;
        const auto raw = field.toStdString();

        for (size_t i = 0; i < raw.size(); ++i)
        {
            if (raw[i] == '\\' && i + 3 < raw.size()
                && juce::CharacterFunctions::isDigit (raw[i + 1]) && juce::CharacterFunctions::isDigit (raw[i + 2])
                && juce::CharacterFunctions::isDigit (raw[i + 3]))
            {
                out.writeByte ((char) (((raw[i + 1] - '0') << 6) | ((raw[i + 2] - '0') << 3) | (raw[i + 3] - '0')));
                i += 3;
                continue;
            }

            out.writeByte (raw[i]);
        }

        return out.toUTF8();
    }

    /** The folder a path's file lies in, as text: the mount table is matched by prefix. */
    juce::String folderOf (const juce::String& path)
    {
        auto folder = path.upToLastOccurrenceOf ("/", false, false);
        return folder.isEmpty() ? juce::String ("/") : folder;
    }

    bool liesUnder (const juce::String& folder, const juce::String& mountPoint)
    {
        if (mountPoint == "/")
            return true;

        return folder == mountPoint || folder.startsWith (mountPoint + "/");
    }
}

std::vector<FileSystemAccounting::Mount> FileSystemAccounting::parseMountTable (const juce::String& text)
{
    std::vector<Mount> result;

    for (auto& line : juce::StringArray::fromLines (text))
    {
        // "<id> <parent> <major>:<minor> <root> <mount point> <options> ..."
        juce::StringArray fields;
        fields.addTokens (line, " ", "");
        fields.removeEmptyStrings();

        if (fields.size() < 5)
            continue;

        const auto& numbers = fields[2];
        const auto colon = numbers.indexOfChar (':');

        if (colon <= 0 || ! numbers.substring (0, colon).containsOnly ("0123456789")
             || ! numbers.substring (colon + 1).containsOnly ("0123456789") || numbers.substring (colon + 1).isEmpty())
            continue;

        const auto major = (unsigned int) numbers.substring (0, colon).getLargeIntValue();
        const auto minor = (unsigned int) numbers.substring (colon + 1).getLargeIntValue();
        const auto point = unescapeMountPath (fields[4]);

        if (! point.startsWith ("/"))
            continue;

        result.push_back ({ (juce::uint64) makedev (major, minor), point });
    }

    return result;
}

FileSystemAccounting::FileSystem FileSystemAccounting::findMount (const std::vector<Mount>& table, const juce::String& folder)
{
    FileSystem found;
    int longest = -1;

    for (auto& m : table)
    {
        auto point = m.mountPoint;

        while (point.length() > 1 && point.endsWithChar ('/'))
            point = point.dropLastCharacters (1);

        if (liesUnder (folder, point) && point.length() >= longest)
        {
            longest = point.length();
            found = { m.device, point };
        }
    }

    return found;
}

//==============================================================================
/** The paths walked, and the threads that walk them. The threads hold it for as long
    as they run, so one held in a call that does not return outlives the accounting.

    Each step of a walk (an lstat, a readlink) is counted under the file system that
    answers it; a walk whose next step lies on a file system that has
    maxWalksInStepsPerFileSystem steps under way already is parked there instead of
    being made, and goes on once one of those returns. So a file system that stops
    answering holds a few walking threads at most, and a path on any other is always
    walked. */
struct FileSystemAccounting::Walker
{
    struct Path
    {
        juce::String real;                  // once walked
        juce::String callOn, soFar;         // while walked or parked: where the walk asks now
        juce::uint64 stepDevice = 0;        // callOn's file system
        juce::uint32 walkedAt = 0, walkingSince = 0;
        juce::uint64 generation = 0;        // walks that came back
        bool walked = false, walking = false, parked = false;
        bool crossesLinks = false;          // its last walk followed a link
        bool waitedFor = false;             // this walk was begun for an ask that waits: its step answers
        std::list<juce::String>::iterator asked;   // its place among the paths by when they were last asked
    };

    /** What a caller takes a path for: the path whose mount it counts under, and the
        folder to name. */
    struct Answer
    {
        juce::String mountPath, folder;
    };

    std::mutex lock;
    std::condition_variable changed;
    std::map<juce::String, std::shared_ptr<Path>> paths;
    std::list<juce::String> byLastAsked;   // the paths kept, the one asked most recently first
    std::deque<juce::String> queue;
    std::map<juce::uint64, std::vector<juce::uint32>> steps;   // when each step under way on a file system began
    std::vector<Mount> mounts;
    juce::uint32 mountsReadAt = 0;
    std::map<juce::uint64, int> parkedOn;   // walks parked on each file system
    int threads = 0, idle = 0;
    juce::int64 walksBegun = 0;          // by asks, parked walks going on not counted
    bool quit = false;

    /** The mount that holds the path (under the lock): the table is read from the
        kernel's memory again once it is a second old. */
    FileSystem mountOf (const juce::String& path)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (mountsReadAt == 0 || now - mountsReadAt >= mountTableLifetimeMs)
        {
            auto fresh = parseMountTable (KernelFile::read ("/proc/self/mountinfo"));

            if (! fresh.empty() || mounts.empty())
                mounts = std::move (fresh);

            mountsReadAt = juce::jmax ((juce::uint32) 1, now);
        }

        return findMount (mounts, path);
    }

    /** A step on the file system has not come back for longer than an ask waits. */
    bool isHeldOn (juce::uint64 device, juce::uint32 now) const
    {
        const auto it = steps.find (device);

        if (it == steps.end())
            return false;

        return std::any_of (it->second.begin(), it->second.end(), [now] (juce::uint32 since)
                            { return now - since >= (juce::uint32) resolveWaitMs; });
    }

    int countThreadsHeld (juce::uint32 now) const
    {
        int n = 0;

        for (auto& [device, since] : steps)
            n += (int) std::count_if (since.begin(), since.end(), [now] (juce::uint32 t)
                                      { return now - t >= (juce::uint32) walkWaitsAfterMs; });

        return n;
    }

    Answer realAnswer (const Path& p) const     { return { p.real, folderOf (p.real) }; }
    Answer stepAnswer (const Path& p) const     { return { p.callOn, folderOf (p.soFar) }; }

    Answer answerFor (const juce::String& path, int waitMs)
    {
        std::unique_lock<std::mutex> l (lock);

        auto& slot = paths[path];

        if (slot == nullptr)
        {
            slot = std::make_shared<Path>();
            slot->asked = byLastAsked.insert (byLastAsked.begin(), path);

            if (paths.size() > maxPathsKept)
                forgetLeastRecentlyAsked();
        }
        else
        {
            byLastAsked.splice (byLastAsked.begin(), byLastAsked, slot->asked);
        }

        const auto p = slot;   // the table may let go of it meanwhile
        const auto now = juce::Time::getMillisecondCounter();
        const auto generation = p->generation;
        auto waitsForIt = ! p->walked;

        if (p->walked && ! p->walking && ! p->parked)
        {
            // A link may have been pointed elsewhere since: a caller that may wait has
            // the walk made again first (its steps are lstats of the links, which their
            // own disk answers). Others take the kept walk, renewed in the background
            // once it is old.
            if (p->crossesLinks && waitMs > 0 && now - p->walkedAt >= (juce::uint32) linksRenewedAfterMs)
                waitsForIt = true;
            else if (now - p->walkedAt < (juce::uint32) resolvedLifetimeMs)
                return realAnswer (*p);

            walk (path, *p, now);
            ++walksBegun;
            p->waitedFor = waitsForIt;

            if (! waitsForIt)
                return realAnswer (*p);
        }
        else if (! p->walking && (! p->parked || (int) steps[p->stepDevice].size() < maxWalksInStepsPerFileSystem))
        {
            walk (path, *p, now);
            ++walksBegun;
            p->waitedFor = true;
        }

        // Each ask waits for its own walk only, and only while that walk is younger than
        // the wait: one that has waited longer answers at once with the step it waits
        // in, as does one whose step (or whose path as written) lies where a step has
        // not come back.
        if (waitsForIt && waitMs > 0)
        {
            const auto textDevice = mountOf (path).device;
            const auto left = (int) (p->walkingSince + (juce::uint32) waitMs - now);   // signed: the counter wraps

            if (left > 0)
                changed.wait_for (l, std::chrono::milliseconds (left), [&]
                {
                    const auto t = juce::Time::getMillisecondCounter();
                    return p->generation != generation || isHeldOn (textDevice, t)
                        || (p->callOn.isNotEmpty() && isHeldOn (p->stepDevice, t));
                });
        }

        if (p->generation != generation)
            return realAnswer (*p);

        // Not back: the step it waits in tells the file system. A walk made again in
        // the background leaves the kept answer standing until it has waited a while.
        const auto later = juce::Time::getMillisecondCounter();

        if ((p->walking || p->parked) && p->callOn.isNotEmpty()
             && (p->waitedFor || later - p->walkingSince >= (juce::uint32) walkWaitsAfterMs))
        {
            // Parked behind steps that come back, it waits nowhere yet.
            if (! p->parked || isHeldOn (p->stepDevice, later))
                return stepAnswer (*p);
        }

        if (p->walked)
            return realAnswer (*p);

        // Before its first step, the path as written is the best guess.
        return { path, folderOf (path) };
    }

    void walk (const juce::String& path, Path& p, juce::uint32 now)
    {
        // Under the lock.
        if (std::exchange (p.parked, false))
            --parkedOn[p.stepDevice];

        p.walking = true;
        p.walkingSince = juce::jmax ((juce::uint32) 1, now);
        p.callOn = {};
        p.soFar = {};
        queue.push_back (path);

        // Threads held in steps that do not return are not counted against the bound:
        // each file system holds a few at most.
        if (idle < (int) queue.size() && threads < maxThreadsInAll && threads - countThreadsHeld (now) < maxWalkingThreads)
        {
            try
            {
                std::thread (run, selfReference.lock()).detach();
                ++threads;
                ++idle;
            }
            catch (const std::system_error&)
            {
                // No thread to be had: the path is taken as written until one is.
            }
        }

        changed.notify_all();
    }

    /** A step on the file system came back: walks parked there go on. */
    void resumeParkedOn (juce::uint64 device, juce::uint32 now)
    {
        // Under the lock.
        if (parkedOn[device] <= 0)
            return;

        auto room = maxWalksInStepsPerFileSystem - (int) steps[device].size();

        for (auto it = paths.begin(); it != paths.end() && room > 0; ++it)
        {
            if (it->second->parked && it->second->stepDevice == device)
            {
                walk (it->first, *it->second, now);
                --room;
            }
        }
    }

    /** Lets go of a few of the paths asked least recently that no walk holds (under
        the lock): a show with more takes than are kept walks again only those it has
        not asked for longest, and no ask pays for many. */
    void forgetLeastRecentlyAsked()
    {
        int forgotten = 0, looked = 0;

        for (auto it = byLastAsked.end(); it != byLastAsked.begin() && forgotten < pathsForgottenAtOnce
                                           && looked < pathsLookedAtToForget; ++looked)
        {
            --it;
            const auto found = paths.find (*it);

            if (found == paths.end() || found->second->walking || found->second->parked)
                continue;

            paths.erase (found);
            it = byLastAsked.erase (it);
            ++forgotten;
        }
    }

    static void run (std::shared_ptr<Walker> self)
    {
        if (self == nullptr)
            return;

        ThreadName::set (ThreadName::numbered ("CueResolve", walkerNumbering));

        // A GO may wait a few milliseconds for a walk: at the lowest real-time priority,
        // where the system allows it, it gets a processor at once. It only asks for
        // lstat and readlink, which return at once or sleep.
        sched_param realtime {};
        realtime.sched_priority = 1;
        ::pthread_setschedparam (::pthread_self(), SCHED_RR, &realtime);

        std::unique_lock<std::mutex> l (self->lock);

        for (;;)
        {
            // Ends once nothing came for a while; the next walk starts one again.
            if (! self->changed.wait_for (l, std::chrono::seconds (10), [&] { return self->quit || ! self->queue.empty(); })
                 || self->quit)
                break;

            const auto path = self->queue.front();
            self->queue.pop_front();
            auto found = self->paths.find (path);

            if (found == self->paths.end() || ! found->second->walking)
                continue;

            const auto p = found->second;
            --self->idle;
            l.unlock();

            bool inStep = false, crossed = false, parkedHere = false;
            juce::uint64 stepDevice = 0;
            juce::uint32 stepAt = 0;

            // Under the lock.
            const auto leaveStep = [&]
            {
                if (! std::exchange (inStep, false))
                    return;

                auto& since = self->steps[stepDevice];
                since.erase (std::find (since.begin(), since.end(), stepAt));
                self->resumeParkedOn (stepDevice, juce::Time::getMillisecondCounter());
            };

            const auto real = resolvePath (path, [&] (const juce::String& callOn, const juce::String& soFar)
            {
                const std::lock_guard<std::mutex> g (self->lock);
                leaveStep();
                const auto now = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
                p->callOn = callOn;
                p->soFar = soFar;
                p->stepDevice = self->mountOf (callOn).device;
                auto& since = self->steps[p->stepDevice];

                if (self->quit || (int) since.size() >= maxWalksInStepsPerFileSystem)
                {
                    p->parked = true;
                    ++self->parkedOn[p->stepDevice];
                    parkedHere = true;
                    return false;
                }

                since.push_back (now);
                inStep = true;
                stepDevice = p->stepDevice;
                stepAt = now;
                self->changed.notify_all();   // an ask may see where it waits
                return true;
            }, &crossed);

            l.lock();
            leaveStep();
            ++self->idle;

            // Parked, it has no answer; it may have been set going again meanwhile, and is
            // then queued for a thread of its own.
            if (parkedHere)
            {
                if (p->parked)
                    p->walking = false;
            }
            else
            {
                p->walking = false;
                p->real = real;
                p->walked = true;
                p->crossesLinks = crossed;
                p->callOn = {};
                p->soFar = {};
                p->walkedAt = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
                ++p->generation;
            }

            self->changed.notify_all();
        }

        --self->idle;
        --self->threads;
    }

    std::weak_ptr<Walker> selfReference;
};

FileSystemAccounting::FileSystemAccounting()
    : walker (std::make_shared<Walker>())
{
    walker->selfReference = walker;
}

juce::int64 FileSystemAccounting::getNumWalks() const
{
    const std::lock_guard<std::mutex> l (walker->lock);
    return walker->walksBegun;
}

FileSystemAccounting::~FileSystemAccounting()
{
    const std::lock_guard<std::mutex> l (walker->lock);
    walker->quit = true;
    walker->changed.notify_all();
}

juce::String FileSystemAccounting::withoutEmptyParts (const juce::String& path)
{
    const auto parts = joinParts (splitParts (path), 0);

    if (path.startsWithChar ('/'))
        return parts.isEmpty() ? juce::String ("/") : parts;

    return parts.isEmpty() ? juce::String (".") : parts.substring (1);
}

juce::String FileSystemAccounting::resolvePath (const juce::String& path, const Walking& calling, bool* crossedLinks)
{
    // The parts still to walk, and the path walked so far ("" for the root).
    auto pending = splitParts (path);
    juce::String done;
    int linksFollowed = 0;
    size_t next = 0;

    while (next < pending.size())
    {
        const auto part = pending[next++];

        if (part == "..")
        {
            done = done.upToLastOccurrenceOf ("/", false, false);
            continue;
        }

        const auto here = done + "/" + part;

        if (calling != nullptr && ! calling (here, here + joinParts (pending, next)))
            return {};

        struct stat info {};

        if (::lstat (here.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
        {
            // What is not there is not walked further: the rest is taken as written.
            if (! S_ISDIR (info.st_mode) && next < pending.size())
                return here + joinParts (pending, next);

            done = here;
            continue;
        }

        char target[4096];
        const auto length = ::readlink (here.toRawUTF8(), target, sizeof (target) - 1);

        if (length <= 0 || ++linksFollowed > maxLinksFollowed)
            return here + joinParts (pending, next);

        if (crossedLinks != nullptr)
            *crossedLinks = true;

        target[length] = 0;
        const auto to = juce::String::fromUTF8 (target, (int) length);
        auto spliced = splitParts (to);
        spliced.insert (spliced.end(), pending.begin() + (std::ptrdiff_t) next, pending.end());
        pending = std::move (spliced);
        next = 0;

        if (to.startsWithChar ('/'))
            done = {};
    }

    return done.isEmpty() ? juce::String ("/") : done;
}

FileSystemAccounting::FileSystem FileSystemAccounting::fileSystemOf (const juce::String& path, int waitMs)
{
    if (! path.startsWithChar ('/'))
        return {};

    // The whole path is walked, its last part too: a take that is itself a link lies
    // where the link leads.
    const auto answer = walker->answerFor (withoutEmptyParts (path), waitMs);
    const std::lock_guard<std::mutex> l (walker->lock);
    auto found = walker->mountOf (answer.mountPath);
    found.folder = answer.folder;
    return found;
}

int FileSystemAccounting::beginWork (juce::uint64 device)
{
    Work w { device, getCurrentThreadId(), juce::Time::getMillisecondCounter() };
    w.hasCpuClock = ::pthread_getcpuclockid (::pthread_self(), &w.cpuClock) == 0;
    w.cpuAtBegin = w.hasCpuClock ? threadCpuNs (w.cpuClock) : 0;
    w.sleepsSeen = countSleeps (w.thread);

    const juce::ScopedLock sl (lock);
    const auto work = ++lastWork;
    works[work] = w;
    return work;
}

void FileSystemAccounting::endWork (int work)
{
    const juce::ScopedLock sl (lock);
    works.erase (work);
}

void FileSystemAccounting::moveWork (int work, juce::uint64 device)
{
    const juce::ScopedLock sl (lock);

    if (auto it = works.find (work); it != works.end())
        it->second.device = device;
}

void FileSystemAccounting::judgedWorking (int work)
{
    const juce::ScopedLock sl (lock);

    if (auto it = works.find (work); it != works.end())
        it->second.working = true;
}

int FileSystemAccounting::countWorkThatMayWait (juce::uint64 device) const
{
    const juce::ScopedLock sl (lock);
    const auto now = juce::Time::getMillisecondCounter();
    int n = 0;

    for (auto& [id, w] : works)
    {
        if (w.device != device || w.working)
            continue;

        const auto age = now - w.begunAt;

        if (age < (juce::uint32) youngWorkMs)
        {
            ++n;
            continue;
        }

        const auto working = w.hasCpuClock && ! usedLittleOf (threadCpuNs (w.cpuClock) - w.cpuAtBegin, age);

        // Slept once (in its first call) it may wait for good; slept again lately, a call
        // of it came back.
        if (const auto sleeps = countSleeps (w.thread); sleeps >= 0 && w.sleepsSeen >= 0 && sleeps != w.sleepsSeen)
        {
            w.sleptAgain += sleeps - w.sleepsSeen;
            w.sleepsSeen = sleeps;
            w.sleptAt = now;
        }

        const auto answered = w.sleptAgain >= 2 && now - w.sleptAt < (juce::uint32) answeringWithinMs;

        if (! working && ! answered && ! isThreadRunnable (w.thread))
            ++n;
    }

    return n;
}

bool FileSystemAccounting::isFull (juce::uint64 device) const
{
    // Closes that have not come back, and the descriptors waiting behind them, wait on
    // the file system as its opens would.
    return isHeld (device) || countWorkThatMayWait (device) + countCloseWorkThatMayWait (device) >= maxWorkThatMayWait;
}

int FileSystemAccounting::countCloseWorkThatMayWait (juce::uint64 device)
{
    // A close asleep in its call waits for the file system (a local file's returns
    // without sleeping), until a close of its lane returns after it began: a share that
    // is only slow answers them one after another. With every thread of the lane asleep
    // so, what is queued waits too.
    const auto closes = FileCloser::getCloses (device);
    const auto now = juce::Time::getMillisecondCounter();
    int asleep = 0;

    for (auto& c : closes.underWay)
    {
        const auto answeredSince = closes.lastReturnedAt != 0 && (int) (closes.lastReturnedAt - c.since) >= 0;

        if (! answeredSince && now - c.since >= 1 && ! isThreadRunnable (c.thread))
            ++asleep;
    }

    return asleep + (asleep > 0 && asleep >= closes.threads ? closes.queued : 0);
}

FileSystemAccounting::HungCloses FileSystemAccounting::findHungCloses (juce::uint64 device)
{
    const auto now = juce::Time::getMillisecondCounter();
    HungCloses hung;

    for (auto& c : FileCloser::getCloses (device).underWay)
    {
        if (now - c.since < (juce::uint32) FileCloser::hungAfterMs)
            continue;

        if (hung.closes++ == 0 || (int) (c.since - hung.since) < 0)
            hung.since = c.since;
    }

    return hung;
}

juce::int64 FileSystemAccounting::threadCpuNs (clockid_t clock) noexcept
{
    timespec t {};
    return ::clock_gettime (clock, &t) == 0 ? (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec : 0;
}

bool FileSystemAccounting::usedLittleOf (juce::int64 cpuNs, juce::uint32 wallMs) noexcept
{
    constexpr double waitingShare = 0.25;
    return (double) cpuNs < waitingShare * (double) wallMs * 1.0e6;
}

bool FileSystemAccounting::isThreadRunnable (int threadId) noexcept
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%d/stat", threadId);
    const auto fd = ::open (path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return true;

    char text[512];
    const auto got = ::read (fd, text, sizeof (text) - 1);
    ::close (fd);

    if (got <= 0)
        return true;

    text[got] = 0;
    const auto* end = std::strrchr (text, ')');   // the state follows the name, which may hold anything
    return end == nullptr || end[1] != ' ' || end[2] == 'R';
}

juce::int64 FileSystemAccounting::countSleeps (int threadId) noexcept
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%d/status", threadId);
    const auto fd = ::open (path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return -1;

    char text[4096];
    const auto got = ::read (fd, text, sizeof (text) - 1);
    ::close (fd);

    if (got <= 0)
        return -1;

    text[got] = 0;
    static constexpr char field[] = "\nvoluntary_ctxt_switches:";
    const auto* at = std::strstr (text, field);
    return at != nullptr ? (juce::int64) std::strtoll (at + sizeof (field) - 1, nullptr, 10) : -1;
}

int FileSystemAccounting::getCurrentThreadId() noexcept
{
    return (int) ::syscall (SYS_gettid);
}

void FileSystemAccounting::callStuck (juce::uint64 device, juce::uint32 calledAt)
{
    const juce::ScopedLock sl (lock);
    auto& s = stuck[device];

    if (calledAt == 0)
        calledAt = juce::Time::getMillisecondCounter();

    if (s.calls++ == 0 || (int) (calledAt - s.since) < 0)
        s.since = calledAt;
}

void FileSystemAccounting::callReturned (juce::uint64 device)
{
    const juce::ScopedLock sl (lock);

    if (auto it = stuck.find (device); it != stuck.end() && --it->second.calls <= 0)
        stuck.erase (it);
}

int FileSystemAccounting::getNumStuckCalls (juce::uint64 device) const
{
    const auto hung = findHungCloses (device);
    const juce::ScopedLock sl (lock);
    const auto it = stuck.find (device);
    return (it != stuck.end() ? it->second.calls : 0) + hung.closes;
}

int FileSystemAccounting::getStuckForMs (juce::uint64 device) const
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto hung = findHungCloses (device);
    auto longest = hung.closes > 0 ? (int) (now - hung.since) : 0;
    const juce::ScopedLock sl (lock);

    if (const auto it = stuck.find (device); it != stuck.end())
        longest = juce::jmax (longest, (int) (now - it->second.since));

    return juce::jmax (0, longest);
}

int FileSystemAccounting::getTotalStuckCalls() const
{
    const juce::ScopedLock sl (lock);
    int total = 0;

    for (auto& s : stuck)
        total += s.second.calls;

    return total;
}
