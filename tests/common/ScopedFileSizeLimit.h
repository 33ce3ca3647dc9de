#pragma once

#include <csignal>
#include <sys/resource.h>

/** Files may grow to limit bytes in this process while it lives; as on a full
    disk, writes past it fail (the signal that would end the process is ignored). */
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t limit)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit l { limit, previous.rlim_max };
        setrlimit (RLIMIT_FSIZE, &l);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
