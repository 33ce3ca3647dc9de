#include "cues/FileSystemAccounting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
    constexpr juce::uint32 mountTableLifetimeMs = 1000;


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

FileSystemAccounting::FileSystem FileSystemAccounting::fileSystemOf (const juce::String& path)
{
    if (! path.startsWithChar ('/'))
        return {};

    const auto folder = folderOf (path);
    const juce::ScopedLock sl (lock);
    readMountTableIfOld();

    if (auto known = folders.find (folder); known != folders.end())
        return known->second;

    const auto found = findMount (mounts, folder);

    if (folders.size() > 1000)
        folders.clear();

    folders[folder] = found;
    return found;
}

int FileSystemAccounting::beginWork (juce::uint64 device)
{
    Work w { device, getCurrentThreadId(), juce::Time::getMillisecondCounter() };
    w.hasCpuClock = ::pthread_getcpuclockid (::pthread_self(), &w.cpuClock) == 0;
    w.cpuAtBegin = w.hasCpuClock ? threadCpuNs (w.cpuClock) : 0;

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

        if (! working && ! isThreadRunnable (w.thread))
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
