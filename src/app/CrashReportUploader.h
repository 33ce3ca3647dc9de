#pragma once

#include "app/CrashReportSender.h"

#include <juce_events/juce_events.h>

#include <functional>

/** Posts a crash report to the crash-report service on its own thread
    "CrashReportUpload", so the message thread never waits for the network.

    The request is a multipart form POST with the archive as the file field "archive"
    ("application/zip") and the text field "description". The archive is read while
    sending, so a new collection waits until this one is done (isSending()).
    A connection that cannot be made within 30 s, or any status outside 200-299,
    counts as failed; the outcome goes to onFinished on the message thread.
    Deleting the uploader cancels a transfer under way and waits for its thread;
    the shared instance goes at the framework's shutdown.
*/
class CrashReportUploader final : public CrashReportSender,
                                  private juce::Thread,
                                  private juce::DeletedAtShutdown
{
public:
    CrashReportUploader();
    ~CrashReportUploader() override;

    bool startSending (const juce::URL& endpoint, const juce::File& archive,
                       const juce::String& description) override;
    bool isSending() const override;

    /** The request that would be posted; exposed so tests need no network. */
    static juce::URL makeRequest (const juce::URL& endpoint, const juce::File& archive,
                                  const juce::String& description);

    /** Only https addresses with a host are posted to: core dumps hold whatever was
        in memory, so they never travel in the clear. */
    static bool isUsableEndpoint (const juce::URL& endpoint);

    /** Message thread, after each transfer: ok, or why it failed. */
    std::function<void (juce::Result)> onFinished;

    JUCE_DECLARE_SINGLETON (CrashReportUploader, true)

private:
    void run() override;
    juce::Result send (const juce::URL& request);

    juce::URL pending;
    std::atomic<bool> busy { false };
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;   // guarded by streamLock

    JUCE_DECLARE_WEAK_REFERENCEABLE (CrashReportUploader)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrashReportUploader)
};
