#pragma once

#include <juce_events/juce_events.h>

#include "cues/FileIdentity.h"
#include "cues/FileSystemAccounting.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

/** Finds out, off the message thread, what a path names now: a stat of it on a thread of
    its file system's own ("CueCheck 1"), so that a GO never asks the file system on the
    message thread and a file system that does not answer holds up only its own checks.
    A GO compares the answer with the identity of the stream cued for it; the source page
    learns from it whether the path names a file.

    A check that has not come back within stuckAfterMs counts as a stuck call on its file
    system (FileSystemAccounting); from then on, until that call returns, a check asked
    of that file system is answered at once with no answer, which callers take as a file
    that is not ready. Calls of others stuck there do not: a stat of another file may
    well answer (a damaged file on a good disk), and trying costs one thread at most. An answer is told to the
    message thread (MessageManager::callAsync); the message thread may also wait for a
    few milliseconds (waitForAnswers), as a GO does once for all the starts of its tick,
    so that on a disk that answers the sounds start in the first block after the tick.

    Message thread, but the checking threads' own work. A thread still in a check when
    this is deleted is left to return on its own.
*/
class FileIdentityCheck  : private juce::Timer
{
public:
    /** A check whose stat has not come back in this time counts as stuck: a share that is
        only slow (a busy NAS over Wi-Fi takes up to 150 ms a call) answers well within it.
        Checks waiting behind others of their file system are not timed: they are answered
        with no answer once the one before them is judged stuck. */
    static constexpr int stuckAfterMs = 1000;
    /** How long a GO waits for the checks of its tick, all together. */
    static constexpr int goWaitMs = 5;

    class Request
    {
    public:
        enum class State { pending, answered, noAnswer };

        const juce::String& getPath() const noexcept    { return path; }
        State getState() const noexcept                 { return state.load (std::memory_order_acquire); }
        /** What the path names now; invalid when there is no file. Once answered. */
        const FileIdentity& getFound() const noexcept   { return found; }
        /** Still pending, its stat made stuckAfterMs ago or longer: the file is not ready. */
        bool hasTimedOut() const noexcept;

    private:
        friend class FileIdentityCheck;
        juce::String path;
        std::atomic<State> state { State::pending };
        FileIdentity found;
        juce::uint32 askedAt = 0;
        std::atomic<juce::uint32> statMadeAt { 0 };   // by its lane's thread; 0 while it waits
        juce::WaitableEvent done { true };
    };

    using Answered = std::function<void (const std::shared_ptr<Request>&)>;

    explicit FileIdentityCheck (std::shared_ptr<FileSystemAccounting> fileSystems);
    ~FileIdentityCheck() override;

    /** Asks what the path names now. When its file system does not answer, the request
        comes back with no answer at once, and nothing else is told; otherwise the
        answer (or no answer, once its file system is judged stuck behind it) is told to
        whenAnswered on the message thread, if that is still wanted then. Message thread. */
    std::shared_ptr<Request> check (const juce::String& path, Answered whenAnswered);

    /** Waits at most ms, all together, until none of the requests is pending. Message thread. */
    static void waitForAnswers (const std::vector<std::shared_ptr<Request>>& requests, int ms);

    /** Checking threads now, left-behind ones included. */
    int getNumThreads() const noexcept;

private:
    struct Lane;

    void timerCallback() override;
    bool isStuck (const Lane& lane) const;

    const std::shared_ptr<FileSystemAccounting> fileSystems;
    std::map<juce::uint64, std::shared_ptr<Lane>> lanes;   // one for each file system asked of

    JUCE_DECLARE_NON_COPYABLE (FileIdentityCheck)
};
