#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugins/PluginListStore.h"

/** The scan of one Vettrix run: the folders of one plug-in format, chosen by the user,
    or a given set of files (the host's re-scan of single entries and dropped files).
    One file per timer tick; after each file the finds are merged into the shared
    plug-in list file under its lock, so a crash later loses nothing found before it.
    The crash marker names the file being loaded while it loads.

    One scan at a time: a run holds the list file's scan lock from before it reads the
    crash marker until it has saved its last result; a second run waits for it (its
    window says so) and then scans.

    Message thread only.
*/
class ScanMaster : public juce::Timer,
                   public juce::ChangeBroadcaster
{
public:
    /** Presets the folders and confirms the folder dialog, for unattended runs. */
    static constexpr const char* presetFoldersVariable = "CORVANE_VETTRIX_FOLDERS";

    /** Scans the format's folders (index 0 VST, 1 VST3; -1 nothing). */
    explicit ScanMaster (int formatIndex);

    /** Scans just these files or folders (a folder's direct children), in every
        format that may hold them; failures go to "FailedPluginList" when asked. */
    ScanMaster (const juce::StringArray& files, bool recordFailures);

    ~ScanMaster() override;

    void scanFor (int formatIndex);
    void startScan();
    void timerCallback() override;

    juce::String getStatusText() const;
    double getProgress() const;

    bool isScanning() const noexcept    { return scanning; }
    bool isWaitingForOtherScan() const noexcept    { return waitingForLock; }
    bool isFinished() const noexcept    { return finished; }

    /** One path per plug-in file: a folder reached through a link as well as directly
        would list its plug-ins twice. The path without a link wins, else the first. */
    static juce::StringArray withoutLinkedDuplicates (const juce::StringArray& files);

    /** Called once the scan is over (the application quits there). */
    std::function<void()> onFinished;

private:
    struct Job { juce::AudioPluginFormat* format; juce::String file; };

    void setUp();
    void readKnownList();
    bool tryToBegin();
    void scanFinished();
    void scanOneJob (const Job& job);
    void mergeFile (const juce::String& file);
    void saveFailures();
    bool askForFolders (juce::AudioPluginFormat& format, juce::FileSearchPath& path);

    juce::KnownPluginList knownList;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::PluginDirectoryScanner> scanner;
    juce::AudioPluginFormat* scanFormat = nullptr;
    juce::FileSearchPath scanPath;
    std::unique_ptr<PluginListStore::ScopedLock> scanLock;
    bool waitingForLock = false;
    juce::Array<Job> jobs;
    int nextJob = 0;
    bool fileMode = false, recordFileFailures = false;
    bool inTimer = false, announced = false, scanning = false, finished = false;
    juce::String pluginBeingScanned;
    juce::StringArray failedFiles, newlyBlacklisted;
    juce::File crashMarkerFile;
    std::unique_ptr<juce::PropertiesFile> pluginListFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanMaster)
};
