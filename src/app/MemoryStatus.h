#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The machine's memory as the About box shows it, read from /proc/meminfo (with
    sysinfo() when that file cannot be read). Any thread; every call reads afresh.
*/
struct MemoryStatus
{
    juce::uint64 totalPhysicalBytes = 0;    // usable physical memory
    juce::uint64 availablePhysicalBytes = 0;

    juce::int64 getTotalPhysicalMiB() const noexcept  { return (juce::int64) (totalPhysicalBytes / (1024 * 1024)); }

    /** The live figures; all zero when neither source answers. */
    static MemoryStatus query();

    /** Reads a meminfo file; nothing when it cannot be read or has no "MemTotal". */
    static std::optional<MemoryStatus> readMeminfo (const juce::File& meminfo);

    /** Parses meminfo text ("MemTotal:  16318000 kB" lines, sizes in KiB). */
    static std::optional<MemoryStatus> parseMeminfo (const juce::String& text);
};
