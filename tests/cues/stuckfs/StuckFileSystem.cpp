/*
 * Defines libc's file calls for the whole program and makes those that touch one chosen folder
 * wait, fail with EIO or show another device number. Calls by path ask liesOnMount; calls by
 * descriptor look up the mark that the open left in onMount. Both then pass waitForAnswer before
 * they reach the real function, which next() looked up. The StuckFileSystem object works on state
 * shared by the whole file: its constructor fills in the path and then raises mounted, and its
 * other members change bit masks that the calls read on their own threads. The mount table and
 * descriptor info are served from memory files.
 */
#include "StuckFileSystem.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
    constexpr unsigned int fakeMajor = 0, fakeMinor = 0x7a5;   // a device no real mount here has
    // Marks are kept for descriptors 0 to 65535; a higher number counts as off the mount and
    // passes straight through.
    constexpr int maxTrackedDescriptors = 65536;

    // Written only while nothing is mounted; read by every call while one is.
    std::atomic<bool> mounted { false };
    char mountPoint[4096] = {};
    size_t mountPointLength = 0;

    // Bits of StuckFileSystem::Calls: a kind whose bit is set gets no answer.
    std::atomic<int> stoppedCalls { 0 };
    std::atomic<bool> descriptorInfoHidden { false };
    std::atomic<int> waitingCalls { 0 };
    std::mutex waitLock;
    std::condition_variable answering;

    // Descriptors opened under the mount point.
    std::atomic<bool> onMount[maxTrackedDescriptors] = {};

    template <typename Function>
    Function next (const char* name)
    {
        return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
    }

    // Set while the stand-in itself resolves a path: the calls that makes pass through.
    thread_local bool resolving = false;

    // The character after the prefix must end a path part, or a sibling would match: with "/tmp/a"
    // mounted (length 6), "/tmp/a/x" has '/' at index 6 and matches, while "/tmp/ab" has 'b' there
    // and does not. The index is in range because an equal prefix means the path is at least that
    // long.
    bool namesOnMount (const char* path) noexcept
    {
        return std::strncmp (path, mountPoint, mountPointLength) == 0
            && (path[mountPointLength] == '/' || path[mountPointLength] == 0);
    }

    /** As the kernel walks it: a path reached through a symbolic link, "..", "//" lies
        where the walk ends. With followLast false (lstat, readlink), its last part is
        not followed. */
    bool liesOnMount (const char* path, bool followLast = true) noexcept
    {
        // Relative paths count as off the mount, whatever folder they start from.
        if (! mounted.load() || resolving || path == nullptr || path[0] != '/')
            return false;

        if (namesOnMount (path))
            return true;

        // Set around realpath, whose own lstat or readlink calls may land in this file again;
        // without it they could recurse or wait for an answer here.
        resolving = true;
        char real[PATH_MAX];
        auto onIt = false;

        // realpath fails for a file that does not exist yet, such as one about to be created, so
        // that case also takes the branch below.
        if (followLast && ::realpath (path, real) != nullptr)
        {
            onIt = namesOnMount (real);
        }
        else
        {
            // Its folder's real path, and its last part as written.
            std::string text (path);

            // A trailing slash would leave the last part empty: "/a/b/" becomes "/a/b", which
            // splits into "/a" and "b". A lone "/" is kept.
            while (text.size() > 1 && text.back() == '/')
                text.pop_back();

            const auto slash = text.rfind ('/');
            const auto folder = slash == 0 ? std::string ("/") : text.substr (0, slash);
            const auto last = text.substr (slash + 1);

            // Joined as written, ".." would mislead the prefix test: "/tmp/a/.." begins with
            // "/tmp/a" although the walk ends at "/tmp".
            if (last != ".." && last != "." && ::realpath (folder.c_str(), real) != nullptr)
            {
                // The root already ends in a slash, so adding one would give "//x".
                const auto joined = std::string (real) + (std::strcmp (real, "/") == 0 ? "" : "/") + last;
                onIt = namesOnMount (joined.c_str());
            }
        }

        resolving = false;
        return onIt;
    }

    // The range is checked before the array is read, so -1 from a failed open is harmless here.
    bool isOnMount (int fd) noexcept
    {
        return mounted.load() && fd >= 0 && fd < maxTrackedDescriptors && onMount[fd].load();
    }

    // Also called with false, so that a number the kernel hands out again does not keep the mark
    // of an earlier file.
    void track (int fd, bool onIt) noexcept
    {
        if (fd >= 0 && fd < maxTrackedDescriptors)
            onMount[fd].store (onIt);
    }

    // slowCalls holds bits of StuckFileSystem::Calls, and slowMs is the delay they share.
    std::atomic<int> slowCalls { 0 }, slowMs { 0 };

    /** Waits while calls of the kind get no answer; false when the wait ran out. */
    bool waitForAnswer (int kind)
    {
        // The delay comes first, so a kind that is both slow and stopped sleeps and then waits.
        // Calls sleeping here are not in waitingCalls.
        if ((slowCalls.load() & kind) != 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (slowMs.load()));

        if ((stoppedCalls.load() & kind) == 0)
            return true;

        ++waitingCalls;
        std::unique_lock<std::mutex> l (waitLock);
        // The predicate guards against spurious wakeups and is tested once more at the timeout, so
        // an answer that comes at the last moment still counts.
        const auto answered = answering.wait_for (l, std::chrono::milliseconds (StuckFileSystem::maxWaitMs),
                                                  [kind] { return (stoppedCalls.load() & kind) == 0; });
        --waitingCalls;
        return answered;
    }

    // A template because stat and stat64 fill different structs; both have st_dev.
    template <typename Stat>
    void showDevice (Stat* info) noexcept
    {
        if (info != nullptr)
            info->st_dev = makedev (fakeMajor, fakeMinor);
    }

    /** The kernel's mount table with the stand-in's line added, in a descriptor of its own. */
    int openMountTable (int realFd)
    {
        using ReadFunction = ssize_t (*) (int, void*, size_t);
        static const auto realRead = next<ReadFunction> ("read");
        std::string text;
        char buffer[8192];

        for (;;)
        {
            const auto got = realRead (realFd, buffer, sizeof (buffer));

            if (got <= 0)
                break;

            text.append (buffer, (size_t) got);
        }

        ::close (realFd);
        // The device is written in decimal, here 0:1957 (0x7a5), and is the same one showDevice
        // puts into st_dev, so a lookup by device number finds this line.
        text += "7777 28 " + std::to_string (fakeMajor) + ":" + std::to_string (fakeMinor) + " / "
                + std::string (mountPoint, mountPointLength) + " rw,relatime - nfs4 stuckfs:/share rw,hard\n";

        const auto fd = ::memfd_create ("mountinfo", MFD_CLOEXEC);

        // The kernel's descriptor is closed by now, so the caller's open simply fails.
        if (fd < 0)
            return -1;

        if (::write (fd, text.data(), text.size()) != (ssize_t) text.size())
        {
            ::close (fd);
            return -1;
        }

        ::lseek (fd, 0, SEEK_SET);
        return fd;
    }

    /** What the kernel tells of a descriptor opened on the stand-in: the mount it lies on
        is the stand-in's (7777, as in its mount table line). */
    int openDescriptorInfo (int fd)
    {
        const auto mem = ::memfd_create ("fdinfo", MFD_CLOEXEC);

        if (mem < 0)
            return -1;

        const std::string text = "pos:\t0\nflags:\t02100000\nmnt_id:\t7777\n";
        [[maybe_unused]] const auto written = ::write (mem, text.data(), text.size());
        ::lseek (mem, 0, SEEK_SET);
        (void) fd;
        return mem;
    }

    template <typename OpenFunction, typename... Args>
    int openThrough (OpenFunction real, const char* path, Args... args)
    {
        // The array's size includes its terminating zero; taking 1 off gives the prefix length,
        // where the descriptor number starts.
        static constexpr char fdInfo[] = "/proc/self/fdinfo/";

        if (mounted.load() && path != nullptr && std::strncmp (path, fdInfo, sizeof (fdInfo) - 1) == 0)
        {
            // Tested before the number is parsed, so it refuses descriptors on and off the mount
            // alike.
            if (descriptorInfoHidden.load())
            {
                errno = EMFILE;
                return -1;
            }

            // "/proc/self/fdinfo/12" gives 12. If descriptor 12 is not marked, the path goes on to
            // the kernel's own file.
            if (const auto asked = std::atoi (path + sizeof (fdInfo) - 1); isOnMount (asked))
                return openDescriptorInfo (asked);
        }

        // Decided before the real open, while a file to be created may not exist yet; the result
        // both gates the wait and marks the new descriptor.
        const auto onIt = liesOnMount (path);

        if (onIt && ! waitForAnswer (StuckFileSystem::opens))
        {
            errno = EIO;
            return -1;
        }

        const auto fd = real (path, args...);

        // Needs exactly this spelling. openMountTable takes over the kernel's descriptor and
        // closes it, and the one returned instead is left untracked.
        if (fd >= 0 && mounted.load() && path != nullptr && std::strcmp (path, "/proc/self/mountinfo") == 0)
            return openMountTable (fd);

        // False is stored as well, which clears whatever the number meant before; a failed open's
        // -1 is ignored.
        track (fd, onIt);
        return fd;
    }

    // Shared by the calls that take a path. The real function runs after the wait, so the data is
    // as fresh as the answer.
    template <typename StatFunction, typename Stat>
    int statThrough (StatFunction real, const char* path, Stat* info, bool followLast = true)
    {
        const auto onIt = liesOnMount (path, followLast);

        if (onIt && ! waitForAnswer (StuckFileSystem::stats))
        {
            errno = EIO;
            return -1;
        }

        const auto result = real (path, info);

        // Only a successful call has filled the struct in.
        if (result == 0 && onIt)
            showDevice (info);

        return result;
    }

    // As statThrough, but decided by the mark left at open, so it holds even if the file has since
    // been renamed.
    template <typename StatFunction, typename Stat>
    int fstatThrough (StatFunction real, int fd, Stat* info)
    {
        const auto onIt = isOnMount (fd);

        if (onIt && ! waitForAnswer (StuckFileSystem::stats))
        {
            errno = EIO;
            return -1;
        }

        const auto result = real (fd, info);

        if (result == 0 && onIt)
            showDevice (info);

        return result;
    }

    mode_t modeFrom (int flags, va_list args)
    {
        return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t) va_arg (args, int) : 0;
    }
}

//==============================================================================
StuckFileSystem::StuckFileSystem (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    jassert (! mounted.load() && path.size() < sizeof (mountPoint));
    std::memcpy (mountPoint, path.data(), path.size());
    mountPoint[path.size()] = 0;
    mountPointLength = path.size();

    // Descriptors left open from an earlier mount would otherwise count as lying on this one.
    for (auto& fd : onMount)
        fd.store (false);

    // Last, so that a call on another thread that sees true also sees the finished path and
    // cleared marks.
    mounted.store (true);
}

// The state belongs to the file and outlives the object, so it is reset here for the next mount.
StuckFileSystem::~StuckFileSystem()
{
    descriptorInfoHidden.store (false);
    answerAgain();

    // At most 2000 waits of 5 ms, about 10 seconds; the path stays in place meanwhile for calls on
    // their way out.
    for (int i = 0; i < 2000 && waitingCalls.load() > 0; ++i)
        juce::Thread::sleep (5);

    mounted.store (false);
}

// The new mask replaces the old one instead of adding to it.
void StuckFileSystem::stopAnswering (int calls)
{
    stoppedCalls.store (calls);
}

void StuckFileSystem::hideDescriptorInfo (bool shouldBeHidden)
{
    descriptorInfoHidden.store (shouldBeHidden);
}

void StuckFileSystem::answerSlowly (int ms, int calls)
{
    // Stored before the mask, so a call that sees its bit set already reads the new delay.
    slowMs.store (ms);
    slowCalls.store (calls);
}

void StuckFileSystem::answerAgain()
{
    slowCalls.store (0);

    {
        // Held while the mask changes: otherwise a call could test the old mask, miss the
        // notification and sleep until its wait ran out.
        const std::lock_guard<std::mutex> l (waitLock);
        stoppedCalls.store (0);
    }

    answering.notify_all();
}

// Counts calls held by stopAnswering, so a test can tell that a thread has really got stuck before
// it goes on.
int StuckFileSystem::getNumCallsWaiting()
{
    return waitingCalls.load();
}

juce::uint64 StuckFileSystem::getDevice()
{
    return (juce::uint64) makedev (fakeMajor, fakeMinor);
}

//==============================================================================
// libc's calls, as the program and the framework make them.
extern "C"
{
    int open (const char* path, int flags, ...)
    {
        va_list args;
        va_start (args, flags);
        const auto mode = modeFrom (flags, args);
        va_end (args);
        static const auto real = next<int (*) (const char*, int, ...)> ("open");
        // The mode is passed on even when it is 0; the real open ignores it unless a file is
        // created.
        return openThrough (real, path, flags, mode);
    }

    // A symbol of its own in glibc, called by code built for 64-bit offsets, so it has to be
    // caught separately.
    int open64 (const char* path, int flags, ...)
    {
        va_list args;
        va_start (args, flags);
        const auto mode = modeFrom (flags, args);
        va_end (args);
        static const auto real = next<int (*) (const char*, int, ...)> ("open64");
        return openThrough (real, path, flags, mode);
    }

    int openat (int dirfd, const char* path, int flags, ...)
    {
        va_list args;
        va_start (args, flags);
        const auto mode = modeFrom (flags, args);
        va_end (args);
        static const auto real = next<int (*) (int, const char*, int, ...)> ("openat");
        // The lambda binds dirfd so that openThrough sees the same shape as for open; real is
        // static and needs no capture.
        return openThrough ([dirfd] (const char* p, int f, mode_t m) { return real (dirfd, p, f, m); }, path, flags, mode);
    }

    int close (int fd)
    {
        static const auto real = next<int (*) (int)> ("close");

        // A share's close flushes and tells the server: it waits as a read does, and
        // closes once it is answered or the wait runs out.
        if (isOnMount (fd))
            waitForAnswer (StuckFileSystem::closes);

        // Cleared before the real close: afterwards another thread could be given the same number,
        // and its fresh mark would be wiped.
        track (fd, false);
        return real (fd);
    }

    ssize_t read (int fd, void* buffer, size_t count)
    {
        static const auto real = next<ssize_t (*) (int, void*, size_t)> ("read");

        if (isOnMount (fd) && ! waitForAnswer (StuckFileSystem::reads))
        {
            errno = EIO;
            return -1;
        }

        return real (fd, buffer, count);
    }

    ssize_t pread (int fd, void* buffer, size_t count, off_t offset)
    {
        static const auto real = next<ssize_t (*) (int, void*, size_t, off_t)> ("pread");

        if (isOnMount (fd) && ! waitForAnswer (StuckFileSystem::reads))
        {
            errno = EIO;
            return -1;
        }

        return real (fd, buffer, count, offset);
    }

    ssize_t pread64 (int fd, void* buffer, size_t count, off64_t offset)
    {
        static const auto real = next<ssize_t (*) (int, void*, size_t, off64_t)> ("pread64");

        if (isOnMount (fd) && ! waitForAnswer (StuckFileSystem::reads))
        {
            errno = EIO;
            return -1;
        }

        return real (fd, buffer, count, offset);
    }

    int stat (const char* path, struct stat* info) noexcept
    {
        static const auto real = next<int (*) (const char*, struct stat*)> ("stat");
        return statThrough (real, path, info);
    }

    int stat64 (const char* path, struct stat64* info) noexcept
    {
        static const auto real = next<int (*) (const char*, struct stat64*)> ("stat64");
        return statThrough (real, path, info);
    }

    // Passes false for followLast, so a link elsewhere that points into the folder is off the
    // mount, as the link itself is what is looked at.
    int lstat (const char* path, struct stat* info) noexcept
    {
        static const auto real = next<int (*) (const char*, struct stat*)> ("lstat");
        return statThrough (real, path, info, false);
    }

    int lstat64 (const char* path, struct stat64* info) noexcept
    {
        static const auto real = next<int (*) (const char*, struct stat64*)> ("lstat64");
        return statThrough (real, path, info, false);
    }

    // Waits with the stats kind, since it asks about the entry and not the file's contents.
    ssize_t readlink (const char* path, char* buffer, size_t size) noexcept
    {
        static const auto real = next<ssize_t (*) (const char*, char*, size_t)> ("readlink");

        if (liesOnMount (path, false) && ! waitForAnswer (StuckFileSystem::stats))
        {
            errno = EIO;
            return -1;
        }

        return real (path, buffer, size);
    }

    int fstat (int fd, struct stat* info) noexcept
    {
        static const auto real = next<int (*) (int, struct stat*)> ("fstat");
        return fstatThrough (real, fd, info);
    }

    int fstat64 (int fd, struct stat64* info) noexcept
    {
        static const auto real = next<int (*) (int, struct stat64*)> ("fstat64");
        return fstatThrough (real, fd, info);
    }

    // The flag decides how the path is judged: with AT_SYMLINK_NOFOLLOW it behaves as lstat,
    // without it as stat.
    int fstatat (int dirfd, const char* path, struct stat* info, int flags) noexcept
    {
        static const auto real = next<int (*) (int, const char*, struct stat*, int)> ("fstatat");
        return statThrough ([dirfd, flags] (const char* p, struct stat* i) { return real (dirfd, p, i, flags); }, path, info,
                            (flags & AT_SYMLINK_NOFOLLOW) == 0);
    }

    int fstatat64 (int dirfd, const char* path, struct stat64* info, int flags) noexcept
    {
        static const auto real = next<int (*) (int, const char*, struct stat64*, int)> ("fstatat64");
        return statThrough ([dirfd, flags] (const char* p, struct stat64* i) { return real (dirfd, p, i, flags); }, path, info,
                            (flags & AT_SYMLINK_NOFOLLOW) == 0);
    }
}
