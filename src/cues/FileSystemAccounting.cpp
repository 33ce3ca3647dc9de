#include "cues/FileSystemAccounting.h"

#include "engine/ThreadName.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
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
    constexpr size_t maxFoldersKept = 1000;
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

    juce::String readWholeFile (const char* path)
    {
        const auto fd = ::open (path, O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return {};

        juce::MemoryOutputStream text;
        char buffer[8192];

        for (;;)
        {
            const auto got = ::read (fd, buffer, sizeof (buffer));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            text.write (buffer, (size_t) got);
        }

        ::close (fd);
        return text.toUTF8();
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

void FileSystemAccounting::readMountTableIfOld()
{
    const auto now = juce::Time::getMillisecondCounter();

    if (mountsReadAt != 0 && now - mountsReadAt < mountTableLifetimeMs)
        return;

    auto fresh = parseMountTable (readWholeFile ("/proc/self/mountinfo"));

    if (! fresh.empty() || mounts.empty())
    {
        mounts = std::move (fresh);
        folders.clear();
    }

    mountsReadAt = juce::jmax ((juce::uint32) 1, now);
}

//==============================================================================
/** The folders walked, and the threads that walk them. The threads hold it for as long
    as they run, so one held in a call that does not return outlives the accounting. */
struct FileSystemAccounting::Walker
{
    struct Folder
    {
        juce::String real;                  // once walked
        juce::String callOn, soFar;         // while walked: where the walk asks now
        juce::uint32 walkedAt = 0, walkingSince = 0;
        bool walked = false, walking = false;
    };

    /** What a caller takes a folder for: the path whose mount it counts under, and the
        folder to name. */
    struct Answer
    {
        juce::String mountPath, folder;
    };

    std::mutex lock;
    std::condition_variable changed;
    std::map<juce::String, std::shared_ptr<Folder>> folders;
    std::deque<juce::String> queue;
    int threads = 0, idle = 0;
    bool quit = false;

    Answer answerFor (const juce::String& folder, int waitMs)
    {
        std::unique_lock<std::mutex> l (lock);

        if (folders.size() > maxFoldersKept && folders.find (folder) == folders.end())
            forgetIdleFolders();

        auto& slot = folders[folder];

        if (slot == nullptr)
            slot = std::make_shared<Folder>();

        const auto f = slot;   // the map may be cleared meanwhile
        const auto now = juce::Time::getMillisecondCounter();

        if (f->walked)
        {
            if (! f->walking && now - f->walkedAt >= (juce::uint32) resolvedLifetimeMs)
                walk (folder, *f, now);

            // Walked again and not back: the link may lead elsewhere now, and the walk
            // waits where a call on the path would.
            if (f->walking && now - f->walkingSince >= (juce::uint32) walkWaitsAfterMs && f->callOn.isNotEmpty())
                return { f->callOn, f->soFar };

            return { f->real, f->real };
        }

        if (! f->walking)
            walk (folder, *f, now);

        if (waitMs > 0)
            changed.wait_for (l, std::chrono::milliseconds (waitMs), [&] { return f->walked; });

        if (f->walked)
            return { f->real, f->real };

        // Not back yet: the step it waits in tells the file system; before its first
        // step, the folder as written is the best guess.
        if (f->callOn.isNotEmpty())
            return { f->callOn, f->soFar };

        return { folder, folder };
    }

    void walk (const juce::String& folder, Folder& f, juce::uint32 now)
    {
        // Under the lock.
        f.walking = true;
        f.walkingSince = juce::jmax ((juce::uint32) 1, now);
        f.callOn = {};
        f.soFar = {};
        queue.push_back (folder);

        if (idle < (int) queue.size() && threads < maxWalkingThreads)
        {
            try
            {
                std::thread (run, selfReference.lock()).detach();
                ++threads;
                ++idle;
            }
            catch (const std::system_error&)
            {
                // No thread to be had: the folder is taken as written until one is.
            }
        }

        changed.notify_all();
    }

    void forgetIdleFolders()
    {
        for (auto it = folders.begin(); it != folders.end();)
            it = it->second->walking ? std::next (it) : folders.erase (it);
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

            const auto folder = self->queue.front();
            self->queue.pop_front();
            auto found = self->folders.find (folder);

            if (found == self->folders.end())
                continue;

            const auto f = found->second;
            --self->idle;
            l.unlock();

            const auto real = resolveFolder (folder, [&] (const juce::String& callOn, const juce::String& soFar)
            {
                const std::lock_guard<std::mutex> g (self->lock);
                f->callOn = callOn;
                f->soFar = soFar;
            });

            l.lock();
            ++self->idle;
            f->real = real;
            f->walked = true;
            f->walking = false;
            f->callOn = {};
            f->soFar = {};
            f->walkedAt = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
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

juce::String FileSystemAccounting::resolveFolder (const juce::String& folder, const Walking& calling)
{
    // The parts still to walk, and the folder walked so far ("" for the root).
    auto pending = splitParts (folder);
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

        if (calling != nullptr)
            calling (here, here + joinParts (pending, next));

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

    const auto answer = walker->answerFor (withoutEmptyParts (folderOf (path)), waitMs);
    const juce::ScopedLock sl (lock);
    readMountTableIfOld();

    auto known = folders.find (answer.mountPath);

    if (known == folders.end())
    {
        if (folders.size() > maxFoldersKept)
            folders.clear();

        known = folders.emplace (answer.mountPath, findMount (mounts, answer.mountPath)).first;
    }

    auto found = known->second;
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
    return isHeld (device) || countWorkThatMayWait (device) >= maxWorkThatMayWait;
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

void FileSystemAccounting::callStuck (juce::uint64 device)
{
    const juce::ScopedLock sl (lock);
    ++stuck[device];
}

void FileSystemAccounting::callReturned (juce::uint64 device)
{
    const juce::ScopedLock sl (lock);

    if (auto it = stuck.find (device); it != stuck.end() && --it->second <= 0)
        stuck.erase (it);
}

int FileSystemAccounting::getNumStuckCalls (juce::uint64 device) const
{
    const juce::ScopedLock sl (lock);
    const auto it = stuck.find (device);
    return it != stuck.end() ? it->second : 0;
}

int FileSystemAccounting::getTotalStuckCalls() const
{
    const juce::ScopedLock sl (lock);
    int total = 0;

    for (auto& s : stuck)
        total += s.second;

    return total;
}
