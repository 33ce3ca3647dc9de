#pragma once

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

/** The rights a thread needs to take a real-time scheduling, taken away as a desktop takes
    them from a program whose device thread its audio server made real-time. */
namespace SchedulingRights
{
    /** Takes the right to raise its own scheduling (CAP_SYS_NICE) from the calling thread
        alone; threads it starts from now on are born without it. False when it could not. */
    inline bool dropFromCallingThread()
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};

        if (syscall (SYS_capget, &header, data) != 0)
            return false;

        const auto bit = 1u << (CAP_SYS_NICE % 32);
        auto& word = data[CAP_SYS_NICE / 32];
        word.effective &= ~bit;
        word.permitted &= ~bit;
        word.inheritable &= ~bit;
        return syscall (SYS_capset, &header, data) == 0;
    }

    /** While it lives, threads without that right may take no real-time priority at all
        (the soft RLIMIT_RTPRIO of the process is 0); the limit is put back after. */
    class ScopedNoRealtimeLimit
    {
    public:
        ScopedNoRealtimeLimit()
        {
            if (getrlimit (RLIMIT_RTPRIO, &old) != 0)
                return;

            auto lowered = old;
            lowered.rlim_cur = 0;
            lowered_ = setrlimit (RLIMIT_RTPRIO, &lowered) == 0;
        }

        ~ScopedNoRealtimeLimit()
        {
            if (lowered_)
                setrlimit (RLIMIT_RTPRIO, &old);
        }

        bool isLowered() const noexcept     { return lowered_; }

    private:
        rlimit old {};
        bool lowered_ = false;
    };
}
