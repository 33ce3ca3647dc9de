#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** Exchanges plug-in menu images with the plug-in database service on its own thread,
    "PluginDbThread": it offers a freshly captured thumbnail (upload) or fetches the
    images of known plug-ins that have none yet (download).

    The service's address is a setting with no default; without a usable address
    nothing is sent. Only https is used, plain http only to the loopback interface.
    Every request has a connection timeout, every reply and image is capped at
    maxDownloadBytes, and an image is written only when it decodes, through a temporary
    file, so a bad reply never leaves a broken thumbnail.

    The owner sets the requests up on the message thread while the thread is idle; the
    thread touches only its own members. Stopping is cooperative: the request under way
    is cancelled and the thread ends at its next check.
*/
class thumbnailDbAccess : public juce::Thread
{
public:
    /** Settings keys: the service's address (scheme, host and port; the fixed path is
        added) and whether thumbnails may be uploaded (off unless the user turns it on). */
    static constexpr const char* serverAddressKey = "PluginDatabaseServer";
    static constexpr const char* uploadThumbnailsKey = "UploadPluginThumbnails";
    static constexpr const char* servicePath = "/corvane/pluginDb/pluginDb.php";

    static constexpr int maxDownloadBytes = 2 * 1024 * 1024;
    static constexpr int connectionTimeoutMs = 10000;

    thumbnailDbAccess();
    ~thumbnailDbAccess() override;

    /** The service endpoint for a server address, or an empty URL when the address is
        empty or unusable (not https, or plain http to another machine than this one). */
    static juce::URL makeEndpoint (const juce::String& serverAddress);

    /** Whether a link may be fetched: https, or plain http to the loopback interface. */
    static bool isAllowedAddress (const juce::URL& url);

    /** Upload mode. Dropped (false) while the thread runs or without an endpoint. */
    bool queueUpload (const juce::URL& endpoint, const juce::File& imageFile, const juce::String& pluginId,
                      const juce::String& description, const juce::String& format, const juce::String& vendor);

    /** Download mode: stops a run under way first, then fetches images for a copy of
        the list. False without an endpoint. */
    bool startDownload (const juce::URL& endpoint, const juce::KnownPluginList& knownList);

    /** Asks the thread to end, cancels the request under way and waits for it. */
    void stop();

    /** 0 to 1 through a download pass; written by the thread, read for display. */
    double& getProgress() noexcept     { return progress; }

    /** The JSON of the reply from its first "{" on; fails for a text that starts with
        neither "{" nor "[". */
    static juce::var parseJsonReply (const juce::String& reply, juce::Result& result);

private:
    void run() override;
    void runUpload();
    void runDownload();

    /** The reply's body, empty on any failure or when it exceeds the cap. */
    juce::MemoryBlock request (const juce::URL& url, bool usePost, bool& ok);
    juce::String requestText (const juce::URL& url);

    juce::URL endpoint;
    juce::File imageFile;
    juce::String pluginId, format, vendor, description;
    juce::KnownPluginList downloadList;
    double progress = 0.0;
    int mode = 0;

    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;   // guarded by streamLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (thumbnailDbAccess)
};
