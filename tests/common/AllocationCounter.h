#pragma once

#include <atomic>
#include <cstdint>

/** Counts heap allocations made by threads that have switched counting on: operator
    new and the C library's malloc, calloc, realloc, posix_memalign, aligned_alloc and
    memalign, whoever calls them (the framework, the C libraries, plug-ins). Tests
    switch it on for the threads whose steady state must not allocate (the device
    thread, the workers) and read the total afterwards. Sanitized builds count the
    same calls through the sanitizer's allocation hook.
*/
namespace AllocationCounter
{
    /** Switches counting on or off for the calling thread. */
    void setCountingOnThisThread (bool shouldCount) noexcept;

    /** Allocations made by counting threads since the last reset. */
    std::int64_t getCount() noexcept;

    void reset() noexcept;

    /** Switches counting on for the calling thread while it lives. */
    struct ScopedCounting
    {
        ScopedCounting() noexcept   { setCountingOnThisThread (true); }
        ~ScopedCounting() noexcept  { setCountingOnThisThread (false); }
    };
}
