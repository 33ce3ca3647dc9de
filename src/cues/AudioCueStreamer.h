#pragma once

#include "cues/AudioCueStream.h"
#include "cues/FileSystemAccounting.h"

#include <atomic>
#include <memory>
#include <vector>

/** A player's streaming thread ("CueStream 7"): reads and resamples ahead into the ring
    of the stream the player plays, so that a read that hangs costs only this player.

    The player hands it the stream to read (read) and looks at it on its timer (watch):
    a read that has not returned within the limit leaves that thread behind, in the read,
    counted under the file's file system until the read returns, and a fresh thread
    serves the player's next sound at once. A thread left behind keeps the stream it
    reads alive, should the player go meanwhile (keepAliveWhileHeld). The threads touch
    nothing of the player, only the streams; each holds the one it reads in a hazard
    slot, so that the player frees only streams no thread holds (isHolding).

    Message thread, but the threads' own work.
*/
class AudioCueStreamer
{
public:
    explicit AudioCueStreamer (std::shared_ptr<FileSystemAccounting> fileSystems);
    ~AudioCueStreamer();

    /** Stops the thread, waiting at most 200 ms; one still in a read is left behind.
        Nothing is read afterwards. */
    void stop();

    /** What to read ahead from now on; none stops reading. A thread still in a long
        read of another stream is let go to end after it, and a fresh one reads this. */
    void read (AudioCueStream* stream);

    /** A thread, this one or one left behind, is inside the stream. */
    bool isHolding (const AudioCueStream* stream) const noexcept;

    /** A read that has run for limitMs or more: the thread is left behind in it and a
        fresh one started. Returns the stream it was in (still the caller's, to free once
        isHolding says no more), or none. Also ends threads left behind that have returned. */
    const AudioCueStream* leaveBehindIfStuck (int limitMs);

    /** The owner goes: of these streams, those a thread left behind still reads go with
        that thread and are freed when it returns; the others stay in the vector. */
    void keepAliveWhileHeld (std::vector<std::unique_ptr<AudioCueStream>>& streams);

    /** Threads of this streamer left behind in reads that have not returned. */
    int getNumLeftBehind() const noexcept;

private:
    struct Thread;

    void startThread();
    void handOverIfHeldUp();
    void letGoCurrent (const AudioCueStream* inRead);
    void countIfStuck (Thread& thread, int limitMs);
    void countStuck (Thread& thread, const juce::String& path);

    const std::shared_ptr<FileSystemAccounting> fileSystems;
    std::shared_ptr<Thread> current;
    std::vector<std::shared_ptr<Thread>> leftBehind;

    JUCE_DECLARE_NON_COPYABLE (AudioCueStreamer)
};
