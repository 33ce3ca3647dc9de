/*
 * Gets the memory figures from the text of /proc/meminfo and falls back to the sysinfo() call.
 * query() tries the file through readMeminfo, which hands its text to parseMeminfo; an empty
 * optional from either sends it on to the fallback. All results are in bytes.
 */
#include "app/MemoryStatus.h"

#include <fstream>
#include <sstream>

#include <sys/sysinfo.h>

namespace
{
    /** The KiB figure of one "Name:  1234 kB" line, or nothing. */
    std::optional<juce::uint64> kibValueOf (const juce::StringArray& lines, const juce::String& name)
    {
        // The first line with the name decides, even if its figure is unusable. The colon in the
        // comparison keeps a longer name with the same beginning from matching.
        for (auto& line : lines)
        {
            if (! line.startsWith (name + ":"))
                continue;

            auto rest = line.fromFirstOccurrenceOf (":", false, false).trim();
            auto number = rest.upToFirstOccurrenceOf (" ", false, false);

            // Checked first because getLargeIntValue() would turn text without digits into 0
            // instead of failing.
            if (number.isEmpty() || ! number.containsOnly ("0123456789"))
                return std::nullopt;

            const auto unit = rest.fromFirstOccurrenceOf (" ", false, false).trim();

            if (unit.isNotEmpty() && ! unit.equalsIgnoreCase ("kB"))
                return std::nullopt;

            return (juce::uint64) number.getLargeIntValue();
        }

        return std::nullopt;
    }
}

std::optional<MemoryStatus> MemoryStatus::parseMeminfo (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);

    const auto total = kibValueOf (lines, "MemTotal");

    if (! total.has_value())
        return std::nullopt;

    MemoryStatus status;
    // KiB to bytes: 16318000 kB becomes 16709632000.
    status.totalPhysicalBytes = *total * 1024;

    // Older kernels have no "MemAvailable". "MemFree" leaves out reclaimable cache and so reads
    // lower; with neither line the figure stays 0.
    if (auto available = kibValueOf (lines, "MemAvailable"))
        status.availablePhysicalBytes = *available * 1024;
    else if (auto free = kibValueOf (lines, "MemFree"))
        status.availablePhysicalBytes = *free * 1024;

    return status;
}

std::optional<MemoryStatus> MemoryStatus::readMeminfo (const juce::File& meminfo)
{
    // /proc files report a size of 0, which ends JUCE's file streams at once
    std::ifstream in (meminfo.getFullPathName().toStdString());

    if (! in)
        return std::nullopt;

    std::stringstream text;
    text << in.rdbuf();
    return parseMeminfo (juce::String (text.str()));
}

MemoryStatus MemoryStatus::query()
{
    if (auto status = readMeminfo (juce::File ("/proc/meminfo")))
        return *status;

    struct sysinfo info {};

    if (::sysinfo (&info) != 0)
        return {};

    MemoryStatus status;
    // The counts are in units of mem_unit bytes; the cast comes first so that the product is
    // formed in 64 bits.
    status.totalPhysicalBytes = (juce::uint64) info.totalram * info.mem_unit;
    status.availablePhysicalBytes = (juce::uint64) info.freeram * info.mem_unit;
    return status;
}
