#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Waiting on the message thread for something another thread or a message brings about.
    Each wait gives up after its timeout and then returns false.
*/
namespace TestWait
{
    /** Runs the step again and again until the condition holds. */
    inline bool until (const std::function<bool()>& condition, int timeoutMs, const std::function<void()>& step)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            step();
        }

        return true;
    }

    /** Runs the message loop while waiting, so that posted messages arrive. */
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        return until (condition, timeoutMs, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); });
    }

    /** Only sleeps while waiting: no message is delivered meanwhile. */
    inline bool sleepUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        return until (condition, timeoutMs, [] { juce::Thread::sleep (2); });
    }
}
