#include <gtest/gtest.h>

#include "common/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// The counter the "allocates nothing" tests rely on sees every way onto the heap that the
// framework and C libraries take, not only operator new, and only on the threads that count.
TEST (AllocationCounter, CountsEveryWayOntoTheHeapOnTheThreadsThatCount)
{
    struct Case { const char* name; std::function<void()> allocate; };

    // Through volatile pointers, so that the compiler cannot pair the calls and drop them.
    static volatile std::size_t size = 64;
    static void* volatile kept = nullptr;
    static int* volatile keptInt = nullptr;

    std::vector<float*> channels (40, nullptr);
    std::vector<float> samples (16);

    for (auto& c : channels)
        c = samples.data();

    for (auto c : { Case { "operator new",   [] { keptInt = new int (1); delete keptInt; } },
                    Case { "malloc",         [] { kept = std::malloc (size); std::free (kept); } },
                    Case { "calloc",         [] { kept = std::calloc (size, 4); std::free (kept); } },
                    Case { "realloc",        [] { kept = std::realloc (nullptr, size); std::free (kept); } },
                    Case { "posix_memalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, size) == 0) { kept = p; std::free (kept); } } },
                    Case { "aligned_alloc",  [] { kept = std::aligned_alloc (64, size); std::free (kept); } },
                    Case { "the framework's HeapBlock", [] { juce::HeapBlock<char> block (size); kept = block.get(); } },
                    Case { "a referring AudioBuffer of 40 channels",
                           [&channels] { juce::AudioBuffer<float> view (channels.data(), 40, 16); } } })
    {
        SCOPED_TRACE (c.name);

        AllocationCounter::reset();
        std::thread quiet ([&] { c.allocate(); });
        quiet.join();
        c.allocate();
        EXPECT_EQ (AllocationCounter::getCount(), 0) << "counted on a thread that does not count";

        std::thread counting ([&]
        {
            AllocationCounter::ScopedCounting scoped;
            c.allocate();
        });

        counting.join();
        EXPECT_EQ (AllocationCounter::getCount(), 1);
    }
}
