#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** One running program per settings folder: the first start listens on a local socket
    in the settings folder, and a later start hands its command line over that socket
    to the running one and ends.

    The framework's own single-instance lock on Linux is machine-wide and drops the
    command line, so the program keys this on its settings folder instead. A socket
    file left by a killed process answers no connection and is replaced.

    start() runs on the message thread; a listening thread of its own accepts the
    hand-overs, and onCommandLine is called on the message thread.
*/
class InstanceHandover  : private juce::Thread,
                          private juce::AsyncUpdater
{
public:
    enum class Result
    {
        firstInstance,   // listening now; hand-overs arrive through onCommandLine
        handedOver,      // another instance took the command line; this one should end
        noAnswer,        // another instance listens but did not take it in time; end and say so
        unavailable      // no socket could be made; run as if alone
    };

    explicit InstanceHandover (const juce::File& socketFile);
    ~InstanceHandover() override;

    /** Hands the command line to a running instance, or becomes the listening one. */
    Result start (const juce::String& commandLine, int answerTimeoutMs = 3000);

    /** While quitting: a later start is told so, waits until this one has gone and then
        runs on its own, instead of handing its command line to a program that ends.
        Any thread. */
    void setRefusing (bool shouldRefuse) noexcept   { refusing = shouldRefuse; }

    /** A command line handed over by a later start (message thread). */
    std::function<void (const juce::String& commandLine)> onCommandLine;

    /** "instance.socket" in the settings folder. */
    static juce::File getDefaultSocketFile();

    /** Longest command line taken over the socket, in bytes. */
    static constexpr int maxCommandLineBytes = 65536;

    /** Time a later start has to deliver its whole message. */
    static constexpr int messageDeadlineMs = 2000;

    /** Time a later start waits for a quitting instance to go before it gives up. */
    static constexpr int quittingWaitMs = 30000;

    /** What a start that got no answer prints on standard error. */
    static juce::String noAnswerMessage()
    {
        return "Corvane 2 is already running for this user but did not answer; "
               "the command line was not handed over.";
    }

private:
    void run() override;
    void handleAsyncUpdate() override;
    void serveOne (int connection);

    juce::File socketFile;
    int listenFd = -1;
    std::atomic<bool> refusing { false };

    juce::CriticalSection pendingLock;
    juce::StringArray pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceHandover)
};
