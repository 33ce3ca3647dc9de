/*
 * Takes descriptors to be closed and has detached worker threads close them, so that a caller
 * normally returns without waiting for the kernel. A descriptor's mount id is translated into a
 * device number, which picks a lane with its own queue and threads. One mutex guards the lanes,
 * their counters and the cached mount table; it is released around a worker's close, so a stuck
 * one blocks neither other lanes nor the getters. Idle workers end by themselves, and lanes stay
 * for the life of the process.
 */
#include "engine/FileCloser.h"
#include "engine/KernelFile.h"
#include "engine/ThreadName.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    /** Made once and never destroyed: a thread held in a close may outlive every static. */
    struct Closer
    {
        struct Lane
        {
            std::condition_variable wake;
            std::deque<int> queue;
            std::vector<FileCloser::Closing> closing;   // under way
            juce::uint32 lastReturnedAt = 0;
            // idle also counts a thread just started that has not reached its wait yet.
            int threads = 0, idle = 0;
        };

        std::mutex lock;
        std::map<juce::uint64, std::unique_ptr<Lane>> lanes;   // by device; never removed
        std::map<int, juce::uint64> mountDevices;                // what the mount table said
        std::atomic<int> waiting { 0 };
        std::atomic<int> numbering { 0 };

        static Closer& get()
        {
            static auto* closer = new Closer();
            return *closer;
        }

        juce::uint64 deviceOf (int fd, juce::uint64 known)
        {
            const auto mount = FileCloser::mountIdOf (fd);

            if (mount >= 0)
                if (const auto device = FileCloser::deviceOfMount (mount); device != 0)
                    return device;

            // With known left at 0, such descriptors share the lane of device 0.
            return known;
        }

        void add (int fd, juce::uint64 known)
        {
            // Before the lock is taken: deviceOfMount locks the same mutex, which is not
            // recursive.
            const auto device = deviceOf (fd, known);
            // Counted before it is queued, so the worker's decrement cannot come first.
            ++waiting;
            Lane* lane = nullptr;

            {
                const std::lock_guard<std::mutex> l (lock);
                auto& slot = lanes[device];

                if (slot == nullptr)
                    slot = std::make_unique<Lane>();

                lane = slot.get();

                // Every thread of the lane may wait in a close that does not return.
                if (lane->idle <= (int) lane->queue.size() && lane->threads < FileCloser::maxThreadsPerFileSystem)
                {
                    try
                    {
                        // The counters follow the constructor, so a throw leaves them unchanged.
                        // The new thread cannot read them early, as serve first needs the lock
                        // held here.
                        std::thread ([this, lane] { serve (*lane); }).detach();
                        ++lane->threads;
                        ++lane->idle;
                    }
                    catch (const std::system_error&)
                    {
                        // No thread to be had: closed here, as it would be without one.
                        if (lane->threads == 0)
                        {
                            --waiting;
                            ::close (fd);
                            return;
                        }
                    }
                }

                lane->queue.push_back (fd);
            }

            lane->wake.notify_one();
        }

        void serve (Lane& lane)
        {
            ThreadName::set (ThreadName::numbered ("FileClose", numbering));
            const auto thread = (int) ::syscall (SYS_gettid);
            std::unique_lock<std::mutex> l (lock);

            for (;;)
            {
                // Ends once nothing came for a while; the next close starts one again.
                if (! lane.wake.wait_for (l, std::chrono::seconds (10), [&lane] { return ! lane.queue.empty(); }))
                    break;

                const auto fd = lane.queue.front();
                lane.queue.pop_front();
                --lane.idle;
                lane.closing.push_back ({ thread, juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter()) });
                // Others can queue descriptors and read the lane while this close lasts.
                l.unlock();
                ::close (fd);
                --waiting;
                l.lock();
                // Searched by thread id, because the lane's other thread may have added or erased
                // entries meanwhile.
                lane.closing.erase (std::find_if (lane.closing.begin(), lane.closing.end(), [thread] (const FileCloser::Closing& c)
                                                  { return c.thread == thread; }));
                // At least 1, since 0 means that no close has returned and the millisecond counter
                // can wrap to 0.
                lane.lastReturnedAt = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
                ++lane.idle;
            }

            // The lock is held from the timed-out wait to here, so add cannot count on a thread
            // that is leaving.
            --lane.idle;
            --lane.threads;
        }

        Lane* find (juce::uint64 device)
        {
            // Under the lock.
            const auto it = lanes.find (device);
            return it != lanes.end() ? it->second.get() : nullptr;
        }
    };
}

int FileCloser::mountIdOf (int fd)
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/fdinfo/%d", fd);
    const auto text = KernelFile::read (path, 4096);
    // The label is 7 characters long: "mnt_id:", a tab and 29 give 29.
    const auto at = text.indexOf ("mnt_id:");
    return at >= 0 ? text.substring (at + 7).trimStart().getIntValue() : -1;
}

juce::uint64 FileCloser::deviceOfMount (int mountId)
{
    auto& closer = Closer::get();

    {
        const std::lock_guard<std::mutex> l (closer.lock);

        if (const auto it = closer.mountDevices.find (mountId); it != closer.mountDevices.end())
            return it->second;
    }

    // "<id> <parent> <major>:<minor> ...", one mount a line; read again for a mount not
    // known yet.
    std::map<int, juce::uint64> table;
    for (auto& line : juce::StringArray::fromLines (KernelFile::read ("/proc/self/mountinfo")))
    {
        int id = 0, parent = 0;
        unsigned int major = 0, minor = 0;

        // A line starting "29 1 8:2" maps mount 29 to makedev (8, 2); lines without all four
        // numbers are skipped.
        if (std::sscanf (line.toRawUTF8(), "%d %d %u:%u", &id, &parent, &major, &minor) == 4)
            table[id] = (juce::uint64) makedev (major, minor);
    }

    const std::lock_guard<std::mutex> l (closer.lock);

    // An empty result, as after a failed read, keeps the previous table.
    if (! table.empty())
        closer.mountDevices = std::move (table);

    const auto it = closer.mountDevices.find (mountId);
    return it != closer.mountDevices.end() ? it->second : 0;
}

void FileCloser::close (int fd, juce::uint64 device)
{
    if (fd >= 0)
        Closer::get().add (fd, device);
}

int FileCloser::getNumWaiting()
{
    return Closer::get().waiting.load();
}

FileCloser::Closes FileCloser::getCloses (juce::uint64 device)
{
    auto& closer = Closer::get();
    const std::lock_guard<std::mutex> l (closer.lock);
    Closes closes;

    // find does not create a lane, so an unknown device yields the defaults.
    if (const auto* lane = closer.find (device))
    {
        closes.underWay = lane->closing;
        closes.queued = (int) lane->queue.size();
        closes.threads = lane->threads;
        closes.lastReturnedAt = lane->lastReturnedAt;
    }

    return closes;
}
