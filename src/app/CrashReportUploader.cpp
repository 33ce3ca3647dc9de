/*
 * Sends one report at a time as an https POST from a background thread and brings the outcome back
 * to the message thread. startSending() prepares the request in pending and starts run(), which
 * calls send() and then posts the result to onFinished. The atomic busy flag spans the transfer,
 * and streamLock guards the pointer through which the destructor can cancel a stream in use.
 */
#include "app/CrashReportUploader.h"

#include "engine/ThreadName.h"

JUCE_IMPLEMENT_SINGLETON (CrashReportUploader)

namespace
{
    constexpr int connectionTimeoutMs = 30000;
}

CrashReportUploader::CrashReportUploader()
    : juce::Thread ("CrashReportUpload")
{
}

CrashReportUploader::~CrashReportUploader()
{
    signalThreadShouldExit();

    {
        // The lock keeps send() from destroying its stream between the null check and the cancel.
        const juce::ScopedLock sl (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    // The wait of 35 s is longer than the 30 s connection timeout, so a connection attempt can run
    // out by itself first.
    stopThread (connectionTimeoutMs + 5000);
    clearSingletonInstance();
}

bool CrashReportUploader::isUsableEndpoint (const juce::URL& endpoint)
{
    const auto scheme = endpoint.getScheme().toLowerCase();
    return scheme == "https" && endpoint.getDomain().isNotEmpty();
}

juce::URL CrashReportUploader::makeRequest (const juce::URL& endpoint, const juce::File& archive,
                                            const juce::String& description)
{
    return endpoint.withParameter ("description", description)
                   .withFileToUpload ("archive", archive, "application/zip");
}

bool CrashReportUploader::startSending (const juce::URL& endpoint, const juce::File& archive,
                                        const juce::String& description)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isUsableEndpoint (endpoint) || busy.load() || isThreadRunning())
        return false;

    // No lock is needed for pending: the thread is not running yet, and a further call is refused
    // while it is.
    pending = makeRequest (endpoint, archive, description);
    // Set before the thread starts, because run() clears it and a later store here could overwrite
    // that.
    busy = true;

    if (! startThread())
    {
        busy = false;
        return false;
    }

    return true;
}

bool CrashReportUploader::isSending() const
{
    return busy.load();
}

void CrashReportUploader::run()
{
    ThreadName::set ("CrashUpload");
    const auto result = send (pending);
    busy = false;

    juce::WeakReference<CrashReportUploader> self (this);

    juce::MessageManager::callAsync ([self, result]
    {
        if (auto* uploader = self.get())
            if (uploader->onFinished != nullptr)
                uploader->onFinished (result);
    });
}

juce::Result CrashReportUploader::send (const juce::URL& request)
{
    juce::WebInputStream stream (request, true);
    stream.withConnectionTimeout (connectionTimeoutMs);

    {
        const juce::ScopedLock sl (streamLock);

        // Checked under the lock the destructor takes after signalling: either this sees the
        // signal, or the destructor sees the stream and cancels it.
        if (threadShouldExit())
            return juce::Result::fail ("cancelled");

        activeStream = &stream;
    }

    const auto connected = stream.connect (nullptr);
    const auto status = stream.getStatusCode();

    {
        const juce::ScopedLock sl (streamLock);
        // Cleared before any return below destroys the local stream.
        activeStream = nullptr;
    }

    if (! connected)
        return juce::Result::fail ("could not reach the crash-report service");

    if (status < 200 || status > 299)
        return juce::Result::fail ("the crash-report service answered " + juce::String (status));

    return juce::Result::ok();
}
