#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// Every way onto the heap is counted: operator new, and malloc, calloc, realloc,
// posix_memalign, aligned_alloc and memalign, through which the framework's HeapBlock
// (behind AudioBuffer, Array, MidiBuffer) and C libraries allocate.
//
// In a plain build this program's own malloc family stands in front of the C library's
// (every library of the process, plug-ins included, calls it), counts and hands on to
// glibc's allocator; free, and the rarer calls left out here, reach the same allocator
// directly. The sanitizers put their own allocator in front of glibc's, so a sanitized
// build counts through their allocation hook instead, which sees the same calls (but for
// ThreadSanitizer's aligned forms, counted on their way to it).

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define CORVANE_COUNTS_THROUGH_SANITIZER_HOOK 1
#else
 #define CORVANE_COUNTS_THROUGH_SANITIZER_HOOK 0
#endif

namespace
{
    // Plain data of the executable: reading them takes no call and no allocation.
    thread_local bool countingOnThisThread = false;
    std::atomic<std::int64_t> allocations { 0 };

    inline void countOne() noexcept
    {
        if (countingOnThisThread)
            allocations.fetch_add (1, std::memory_order_relaxed);
    }
}

#if CORVANE_COUNTS_THROUGH_SANITIZER_HOOK

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
    void onSanitizerMalloc (const volatile void*, std::size_t) { countOne(); }
    void onSanitizerFree (const volatile void*) {}

    // Before main, so that no allocation of a test goes uncounted.
    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree);
}

 #if defined (__SANITIZE_THREAD__)
  #include <dlfcn.h>

// ThreadSanitizer runs no hook for the aligned forms: they are counted here and handed on
// to its own.
extern "C"
{
    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        using Function = int (*) (void**, std::size_t, std::size_t);
        static const auto next = reinterpret_cast<Function> (dlsym (RTLD_NEXT, "posix_memalign"));
        countOne();
        return next (result, alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        using Function = void* (*) (std::size_t, std::size_t);
        static const auto next = reinterpret_cast<Function> (dlsym (RTLD_NEXT, "aligned_alloc"));
        countOne();
        return next (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        using Function = void* (*) (std::size_t, std::size_t);
        static const auto next = reinterpret_cast<Function> (dlsym (RTLD_NEXT, "memalign"));
        countOne();
        return next (alignment, size);
    }
}
 #endif

#else

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size)
    {
        countOne();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countOne();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        if (size > 0)    // 0 frees
            countOne();

        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countOne();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countOne();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        countOne();

        if (auto* p = __libc_memalign (alignment, size))
        {
            *result = p;
            return 0;
        }

        return ENOMEM;
    }
}

#endif

void AllocationCounter::setCountingOnThisThread (bool shouldCount) noexcept { countingOnThisThread = shouldCount; }
std::int64_t AllocationCounter::getCount() noexcept                         { return allocations.load(); }
void AllocationCounter::reset() noexcept                                    { allocations = 0; }

// operator new goes through malloc (or aligned_alloc), where it is counted once.
namespace
{
    void* allocate (std::size_t size)
    {
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        auto align = static_cast<std::size_t> (alignment);
        auto rounded = (size + align - 1) / align * align;

        if (auto* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
            return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size)                                        { return allocate (size); }
void* operator new[] (std::size_t size)                                      { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept        { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept      { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                    { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                  { return allocateAligned (size, a); }
void operator delete (void* p) noexcept                                      { std::free (p); }
void operator delete[] (void* p) noexcept                                    { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                         { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                       { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                  { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept       { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept     { std::free (p); }
