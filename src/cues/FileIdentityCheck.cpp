#include "cues/FileIdentityCheck.h"

#include "engine/ThreadName.h"

#include <deque>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>

namespace
{
    std::atomic<int> threadNumbering { 0 };
}

/** One file system's checking thread and its queue. The thread holds it for as long as
    it runs, so one left in a call that does not return still has what it needs to take
    itself out of the counts when it does. */
struct FileIdentityCheck::Lane
{
    juce::CriticalSection lock;   // guards everything below but the event
    std::deque<std::pair<std::shared_ptr<Request>, Answered>> queue;
    std::shared_ptr<Request> running;
    juce::uint32 runningSince = 0;
    bool countedStuck = false, quit = false, exited = false;

    juce::WaitableEvent wake, finished;
    std::thread thread;
    juce::uint64 device = 0;
    std::shared_ptr<FileSystemAccounting> fileSystems;

    static void run (std::shared_ptr<Lane> self)
    {
        ThreadName::set (ThreadName::numbered ("CueCheck", threadNumbering));

        // A GO waits for this thread's answer a few milliseconds at most: at the lowest
        // real-time priority, where the system allows it (as for the device thread), it
        // gets a processor at once; at the ordinary one, on a loaded machine, it was seen
        // to wait 5 ms for one. It only ever asks for a stat, which either returns at
        // once or sleeps.
        sched_param realtime {};
        realtime.sched_priority = 1;
        ::pthread_setschedparam (::pthread_self(), SCHED_RR, &realtime);

        for (;;)
        {
            std::pair<std::shared_ptr<Request>, Answered> next;

            {
                const juce::ScopedLock sl (self->lock);

                if (self->quit)
                    break;

                if (! self->queue.empty())
                {
                    next = std::move (self->queue.front());
                    self->queue.pop_front();
                    self->running = next.first;
                    self->runningSince = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
                    self->running->statMadeAt = self->runningSince;
                }
            }

            auto& request = next.first;

            if (request == nullptr)
            {
                self->wake.wait (-1);
                continue;
            }

            request->found = FileIdentity::ofPath (request->path);
            request->state.store (Request::State::answered, std::memory_order_release);
            request->done.signal();

            {
                const juce::ScopedLock sl (self->lock);
                self->running.reset();
                self->runningSince = 0;

                if (std::exchange (self->countedStuck, false))
                    self->fileSystems->callReturned (self->device);
            }

            if (next.second != nullptr)
                juce::MessageManager::callAsync ([answered = std::move (next.second), request]
                {
                    answered (request);
                });
        }

        {
            const juce::ScopedLock sl (self->lock);
            self->exited = true;
        }

        self->finished.signal();
    }
};

bool FileIdentityCheck::Request::hasTimedOut() const noexcept
{
    const auto madeAt = statMadeAt.load();
    return getState() == State::pending && madeAt != 0 && juce::Time::getMillisecondCounter() - madeAt >= (juce::uint32) stuckAfterMs;
}

FileIdentityCheck::FileIdentityCheck (std::shared_ptr<FileSystemAccounting> fs)
    : fileSystems (std::move (fs))
{
    startTimer (50);
}

FileIdentityCheck::~FileIdentityCheck()
{
    stopTimer();

    for (auto& [device, lane] : lanes)
    {
        const juce::ScopedLock sl (lane->lock);
        lane->quit = true;
        lane->wake.signal();
    }

    const auto deadline = juce::Time::getMillisecondCounter() + 200;

    for (auto& [device, lane] : lanes)
    {
        const auto left = (int) (deadline - juce::Time::getMillisecondCounter());

        if (lane->finished.wait (juce::jmax (0, left)))
            lane->thread.join();
        else
            lane->thread.detach();   // in a call that has not returned: it ends on its own
    }
}

bool FileIdentityCheck::isStuck (const Lane& lane) const
{
    // Under the lane's lock.
    return lane.running != nullptr && juce::Time::getMillisecondCounter() - lane.runningSince >= (juce::uint32) stuckAfterMs;
}

std::shared_ptr<FileIdentityCheck::Request> FileIdentityCheck::check (const juce::String& path, Answered whenAnswered)
{
    auto request = std::make_shared<Request>();
    request->path = path;
    request->askedAt = juce::Time::getMillisecondCounter();

    const auto device = fileSystems->fileSystemOf (path).device;

    if (lanes.find (device) == lanes.end())
    {
        auto fresh = std::make_shared<Lane>();
        fresh->device = device;
        fresh->fileSystems = fileSystems;

        try
        {
            fresh->thread = std::thread (Lane::run, fresh);
        }
        catch (const std::system_error&)
        {
            // No thread to be had: no answer, as from a file system that does not answer.
            request->state = Request::State::noAnswer;
            request->done.signal();
            return request;
        }

        lanes[device] = std::move (fresh);
    }

    auto& lane = lanes[device];

    {
        const juce::ScopedLock sl (lane->lock);

        if (isStuck (*lane))
        {
            request->state = Request::State::noAnswer;
            request->done.signal();
            return request;
        }

        lane->queue.emplace_back (request, std::move (whenAnswered));
    }

    lane->wake.signal();
    return request;
}

void FileIdentityCheck::waitForAnswers (const std::vector<std::shared_ptr<Request>>& requests, int ms)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, ms);

    for (auto& request : requests)
    {
        if (request == nullptr)
            continue;

        // Signed: the counter wraps after 49 days.
        const auto left = (int) (deadline - juce::Time::getMillisecondCounter());

        if (left <= 0)
            return;

        request->done.wait (left);
    }
}

int FileIdentityCheck::getNumThreads() const noexcept
{
    return (int) lanes.size();
}

void FileIdentityCheck::timerCallback()
{
    for (auto& [device, lane] : lanes)
    {
        const juce::ScopedLock sl (lane->lock);

        if (! lane->countedStuck && isStuck (*lane))
        {
            lane->countedStuck = true;
            fileSystems->callStuck (device, lane->runningSince);

            // What waits behind the stuck call gets no answer; its askers open the file again.
            for (auto& [request, answered] : lane->queue)
            {
                request->state = Request::State::noAnswer;
                request->done.signal();

                // Told as any answer is: a page waiting on it asks again afterwards.
                if (answered != nullptr)
                    juce::MessageManager::callAsync ([a = std::move (answered), r = request] { a (r); });
            }

            lane->queue.clear();
        }
    }
}
