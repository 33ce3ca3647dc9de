#include "engine/FileCloser.h"
#include "engine/ThreadName.h"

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
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{
    /** Made once and never destroyed: a thread held in a close may outlive every static. */
    struct Closer
    {
        struct Lane
        {
            std::condition_variable wake;
            std::deque<int> queue;
            int threads = 0, idle = 0;
        };

        std::mutex lock;
        std::map<int, std::unique_ptr<Lane>> lanes;   // by mount; never removed
        std::atomic<int> waiting { 0 };
        std::atomic<int> numbering { 0 };

        static Closer& get()
        {
            static auto* closer = new Closer();
            return *closer;
        }

        void add (int fd)
        {
            const auto mount = FileCloser::mountIdOf (fd);
            ++waiting;
            Lane* lane = nullptr;

            {
                const std::lock_guard<std::mutex> l (lock);
                auto& slot = lanes[mount];

                if (slot == nullptr)
                    slot = std::make_unique<Lane>();

                lane = slot.get();

                // Every thread of the lane may wait in a close that does not return.
                if (lane->idle <= (int) lane->queue.size() && lane->threads < FileCloser::maxThreadsPerFileSystem)
                {
                    try
                    {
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
            std::unique_lock<std::mutex> l (lock);

            for (;;)
            {
                // Ends once nothing came for a while; the next close starts one again.
                if (! lane.wake.wait_for (l, std::chrono::seconds (10), [&lane] { return ! lane.queue.empty(); }))
                    break;

                const auto fd = lane.queue.front();
                lane.queue.pop_front();
                --lane.idle;
                l.unlock();
                ::close (fd);
                --waiting;
                l.lock();
                ++lane.idle;
            }

            --lane.idle;
            --lane.threads;
        }
    };
}

int FileCloser::mountIdOf (int fd)
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/fdinfo/%d", fd);
    const auto info = ::open (path, O_RDONLY | O_CLOEXEC);

    if (info < 0)
        return -1;

    char text[1024];
    ssize_t got = 0;

    do
        got = ::read (info, text, sizeof (text) - 1);
    while (got < 0 && errno == EINTR);

    ::close (info);

    if (got <= 0)
        return -1;

    text[got] = 0;
    const auto* field = std::strstr (text, "mnt_id:");
    return field != nullptr ? (int) std::strtol (field + 7, nullptr, 10) : -1;
}

void FileCloser::close (int fd)
{
    if (fd >= 0)
        Closer::get().add (fd);
}

int FileCloser::getNumWaiting()
{
    return Closer::get().waiting.load();
}
