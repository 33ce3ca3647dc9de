#pragma once

#include "cues/AudioCueLevelMatrix.h"
#include "cues/CueAction.h"

#include <memory>
#include <optional>

class AudioCueEngine;
class AudioCuePlayer;
class DataModule;

/** Plays one sound file through the audio-cue engine when its list fires it: it
    borrows one of the engine's players, which plays the file from the in point to the
    out point (or the file's end), once or looping, with the cue's output levels.

    Message thread. The level matrix is also read by the player on the device thread,
    through its shared atomic gains.
*/
class AudioCue  : public CueAction,
                  private juce::ChangeListener
{
public:
    static constexpr int audioCueTypeId = 31;

    AudioCue();
    ~AudioCue() override;

    bool hasDuration() const override                       { return true; }
    /** The length played, in milliseconds: from the in point to the end time. With a
        player it is worked out again and kept. */
    juce::int64 getDuration() const override;
    /** The run time comes from the file, not from a fade time. */
    bool usesFadeTime() const override                      { return false; }
    float getProgress() const override;
    /** The same file, points, flags and levels, a new uid and no player. */
    std::unique_ptr<Cue> clone() const override;
    /** The base's properties, then the audio cue's, then its "AudioCueLevels" child. */
    void saveToTree (juce::ValueTree& tree) const override;
    /** Reads them back as stored; a time that is not a number, negative or beyond a day
        reads as missing. Loads no file and takes no player. */
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    /** Binds a player, which reloads the file, so that every firing plays from the in point. */
    void prepareToFire (DataModule* dataModule) override;
    /** Starts the sound on the first step; done once it no longer sounds. */
    bool runStep (CueListManager* manager, DataModule* dataModule) override;
    void setDefaultName() override;

    /** Gives the cue a file: its old player lets it go, a player is assigned and loads
        the file, and the cue is named after the file. */
    void setAudioFile (DataModule* dataModule, const juce::String& path);
    void setAudioFile (AudioCueEngine* engine, const juce::String& path);
    const juce::String& getAudioFileName() const noexcept   { return audioFileName; }

    /** The page's Play button: loads the file into the cue's player when needed and
        plays (resuming when paused); "StopOthers" is not applied here. */
    void play();
    void pause();
    bool isPaused() const;
    bool isPlayerActive() const;
    double getPlayPosition() const;
    void setPlayPosition (double seconds);

    double getInPoint() const noexcept                      { return inPoint; }
    /** Negative values store 0; no change message. */
    void setInPoint (double seconds);
    double getOutPoint() const noexcept                     { return outPoint; }
    /** 0 or less means the end of the file; no change message. */
    void setOutPoint (double seconds);
    bool isLooping() const noexcept                         { return looping; }
    void setLooping (bool shouldLoop);
    bool getStopOthers() const noexcept                     { return stopOthers; }
    void setStopOthers (bool shouldStopOthers);

    /** Where playback ends: the out point within the file, else the file's end. Until
        the file's length is known (a player opened it, or it was read for the cue), the
        out point, else the stored duration. */
    double getEndTimeSeconds() const;
    juce::int64 getStoredDuration() const noexcept          { return audioFileDuration; }
    /** The length of the cue's file in seconds, once a player has opened it or it was
        read for the cue; kept when the player lets the cue go. */
    std::optional<double> getFileLength() const;
    int getNumChannels() const;

    AudioCueLevelMatrix& getLevelMatrix() noexcept          { return *levels; }
    const AudioCueLevelMatrix& getLevelMatrix() const noexcept { return *levels; }

    AudioCuePlayer* getPlayer() const;

    /** The file name without folder and extension; folders end at "/" or "\". */
    static juce::String nameFromPath (const juce::String& path);

    /** Whether the cue pages and the drop on a cue list take the file: its extension is
        ".wav", ".aif" or ".aiff", in any case. */
    static bool isOfferedSoundFile (const juce::String& path);
    /** One line telling why files were not taken, naming the first of them. */
    static juce::String describeRefusedFiles (const juce::StringArray& paths);
    static constexpr const char* refusedFilesTitle = "Audio Cue";

    /** The opening thread read the length of a file whose player was taken for another
        cue before it had opened it: the row shows it rather than none. Message thread. */
    void fileLengthRead (const juce::String& path, double seconds);

    /** True once for each file given to the cue, when the player has opened it and it
        holds less sound than its header gives: the user is to be told then. */
    bool takeFileHoldsLessNotice();
    /** One line for the user: the file holds less than its header gives, both lengths. */
    juce::String describeFileHoldingLess() const;

private:
    friend class AudioCuePlayer;

    /** Only AudioCuePlayer::bindPlayerToCue changes the binding. */
    void setPlayerReference (AudioCuePlayer* player);
    /** The player reached the end of the file and let this cue go. */
    void playerReleased();
    /** The player has opened the file: its length and channels are known now. */
    void playerOpened();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void recuePlayer();
    /** The player while it holds an opened file. */
    AudioCuePlayer* getLoadedPlayer() const;

    juce::String audioFileName;
    mutable juce::int64 audioFileDuration = 0;
    mutable std::optional<double> fileLength;   // of audioFileName, as last known
    double inPoint = 0.0, outPoint = 0.0;
    mutable int numChannels = 1;
    bool stopOthers = false, looping = false;
    bool startAsked = false;   // this firing's run has asked for its sound
    juce::String toldHoldsLessFor;   // the file the user was told holds less than its header
    juce::WeakReference<AudioCuePlayer> player;
    std::unique_ptr<AudioCueLevelMatrix> levels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCue)
};
