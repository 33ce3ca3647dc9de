/*
 * Writes log lines to a file while keeping that file work off the audio threads. writeToDebugLog
 * finds the installed logger through an atomic pointer, and both it and DebugLog::logMessage test
 * the calling thread first. A thread counts as an audio thread once its own mark is set, or when
 * it bears the graph workers' name.
 */
#include "engine/DebugLog.h"
#include "engine/SettingsFolder.h"

#include <atomic>

namespace
{
    std::atomic<juce::FileLogger*> programLogger { nullptr };
    // One flag per thread, and nothing here clears it: a marked thread stays marked until it ends.
    thread_local bool audioThreadMark = false;

    // The graph's worker threads carry this name; they render audio like the device thread.
    bool isGraphWorker() noexcept
    {
        // Null on threads that juce::Thread did not start, which then depend on the mark alone.
        if (auto* t = juce::Thread::getCurrentThread())
            return t->getThreadName() == "AudioProcessingThread";

        return false;
    }
}

void writeToDebugLog (const juce::String& line)
{
    // Tested here too because the installed logger may be a plain FileLogger, which has no such
    // test.
    if (DebugLog::isCurrentThreadAnAudioThread())
        return;

    if (auto* logger = programLogger.load())
        logger->logMessage (line);
}

DebugLog::DebugLog (const juce::File& file, const juce::String& welcomeText)
    : juce::FileLogger (file, welcomeText, maxInitialSize)
{
}

void DebugLog::logMessage (const juce::String& message)
{
    if (isCurrentThreadAnAudioThread())
        return;

    juce::FileLogger::logMessage (message);
}

juce::File DebugLog::getDefaultFile()
{
    return getSettingsFile ("CrashLogs/debuglog.txt");
}

void DebugLog::setProgramLogger (juce::FileLogger* logger) noexcept
{
    programLogger = logger;
}

juce::FileLogger* DebugLog::getProgramLogger() noexcept
{
    return programLogger.load();
}

void DebugLog::markCurrentThreadAsAudioThread() noexcept
{
    audioThreadMark = true;
}

bool DebugLog::isCurrentThreadAnAudioThread() noexcept
{
    return audioThreadMark || isGraphWorker();
}

void DebugLog::AudioThreadMarker::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                                    float* const* outputChannelData,
                                                                    int numOutputChannels, int numSamples,
                                                                    const juce::AudioIODeviceCallbackContext&)
{
    // Set on each block, so a device that switches threads gets the new one marked at its first
    // callback.
    audioThreadMark = true;

    for (int i = 0; i < numOutputChannels; ++i)
        if (auto* out = outputChannelData[i])
            juce::FloatVectorOperations::clear (out, numSamples);
}
