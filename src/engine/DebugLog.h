#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Appends one line to the debug log when the log is open; does nothing otherwise.
    Any thread but the audio threads: a call from a thread marked as an audio thread
    is dropped, because the log opens and writes a file for every line. */
void writeToDebugLog (const juce::String& line);

/** The program's debug log: "CrashLogs/debuglog.txt" in the settings folder, cut to
    its last 128 KiB when opened, a header line block, then one line per message with
    CR LF ends. A log still present at the next start belongs to a run that did not
    end cleanly, so a clean shutdown deletes it.

    The application owns the one instance and installs it with setProgramLogger();
    writers on any thread reach it through writeToDebugLog() or juce::Logger. The
    logger's own lock keeps lines whole and in order.
*/
class DebugLog  : public juce::FileLogger
{
public:
    static constexpr juce::int64 maxInitialSize = 131072;

    /** Opens (trims, creates) the file and appends the header with the welcome text. */
    explicit DebugLog (const juce::File& file, const juce::String& welcomeText = "DebugLog");

    /** Drops the line when called on an audio thread, else appends it. */
    void logMessage (const juce::String& message) override;

    /** "CrashLogs/debuglog.txt" in the settings folder. */
    static juce::File getDefaultFile();

    /** The logger writeToDebugLog() writes to, or none; the caller keeps ownership and
        clears it before deleting the logger. */
    static void setProgramLogger (juce::FileLogger* logger) noexcept;
    static juce::FileLogger* getProgramLogger() noexcept;

    //==============================================================================
    /** Marks the calling thread as one that must never write the log. Cheap and
        lock-free: callable from the audio thread itself. */
    static void markCurrentThreadAsAudioThread() noexcept;
    static bool isCurrentThreadAnAudioThread() noexcept;

    /** A device callback that produces silence and marks every thread the device
        calls it on as an audio thread. Added to the device manager next to the graph
        player, it lets the log tell the device thread without the engine's help.
        The cost to the audio: clearing its own output buffer once per block. */
    class AudioThreadMarker  : public juce::AudioIODeviceCallback
    {
    public:
        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels,
                                               int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugLog)
};
