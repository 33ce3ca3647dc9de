#pragma once

#include <juce_core/juce_core.h>

/** Where a collected crash report goes: the archive and the user's description are
    handed over once the user has said yes and an address is set. The real one posts
    them from a background thread; tests put in one that only records the call.
    Message thread.
*/
class CrashReportSender
{
public:
    virtual ~CrashReportSender() = default;

    /** Starts sending and returns at once; false when it could not start (one is
        still under way). */
    virtual bool startSending (const juce::URL& endpoint, const juce::File& archive,
                               const juce::String& description) = 0;

    /** True while an earlier report is still being sent. */
    virtual bool isSending() const = 0;
};
