#include "engine/FileCloser.h"
#include "engine/ThreadName.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{
    /** Made once and never destroyed: a thread held in a close may outlive every static. */
    struct Closer
    {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<int> queue;
        int threads = 0, idle = 0;
        std::atomic<int> numbering { 0 };

        static Closer& get()
        {
            static auto* closer = new Closer();
            return *closer;
        }

        void add (int fd)
        {
            {
                const std::lock_guard<std::mutex> l (lock);

                // Every thread there is may wait in a close that does not return.
                if (idle <= (int) queue.size() && threads < FileCloser::maxThreads)
                {
                    try
                    {
                        std::thread ([this] { serve(); }).detach();
                        ++threads;
                        ++idle;
                    }
                    catch (const std::system_error&)
                    {
                        // No thread to be had: closed here, as it would be without one.
                        if (threads == 0)
                        {
                            ::close (fd);
                            return;
                        }
                    }
                }

                queue.push_back (fd);
            }

            wake.notify_one();
        }

        void serve()
        {
            ThreadName::set (ThreadName::numbered ("FileClose", numbering));
            std::unique_lock<std::mutex> l (lock);

            for (;;)
            {
                // Ends once nothing came for a while; the next close starts one again.
                if (! wake.wait_for (l, std::chrono::seconds (10), [this] { return ! queue.empty(); }))
                    break;

                const auto fd = queue.front();
                queue.pop_front();
                --idle;
                l.unlock();
                ::close (fd);
                l.lock();
                ++idle;
            }

            --idle;
            --threads;
        }
    };
}

void FileCloser::close (int fd)
{
    if (fd >= 0)
        Closer::get().add (fd);
}
