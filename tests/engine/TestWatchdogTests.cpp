// A test that hangs on purpose, for tests/common/watchdog_test.cmake: run with a short time
// limit, the tests' watchdog must print the held threads' names and frames before it.

#include <gtest/gtest.h>

#include "common/TestWatchdog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace
{
    std::mutex holdMutex;
    std::condition_variable holdRelease;
    bool released = false;
    std::atomic<bool> stopSpinning { false };

    /** A thread blocked in a wait, as a hang in a lock or a condition leaves it. */
    [[gnu::noinline]] void holdOnPurpose()
    {
        ::pthread_setname_np (::pthread_self(), "HeldOnPurpose");
        std::unique_lock<std::mutex> l (holdMutex);
        holdRelease.wait (l, [] { return released; });
    }

    /** A thread that spins, as a worker waiting for another thread's part of a block does. */
    [[gnu::noinline]] void spinOnPurpose()
    {
        ::pthread_setname_np (::pthread_self(), "SpinOnPurpose");

        while (! stopSpinning.load (std::memory_order_relaxed))
            asm volatile ("" ::: "memory");
    }
}

// DISABLED_: run only when asked for by name, with CORVANE_TEST_TIMEOUT set to a few seconds.
TEST (TestWatchdog, DISABLED_HoldsTwoThreadsUntilTheStacksArePrinted)
{
    ASSERT_TRUE (TestWatchdog::isWatching()) << "CORVANE_TEST_TIMEOUT must give a time limit";

    std::thread held (holdOnPurpose), spinning (spinOnPurpose);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (TestWatchdog::getNumReports() == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    {
        const std::lock_guard<std::mutex> l (holdMutex);
        released = true;
    }

    holdRelease.notify_all();
    stopSpinning = true;
    held.join();
    spinning.join();

    EXPECT_EQ (TestWatchdog::getNumReports(), 1) << "the watchdog printed nothing within a minute";
}
