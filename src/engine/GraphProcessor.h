#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "engine/CallbackSegment.h"
#include "engine/ChannelView.h"
#include "engine/MidiListener.h"
#include "engine/TempoTapper.h"

#include <array>
#include <atomic>
#include <memory>

class MidiInputDevice;

/** The player that the audio device calls for every block: it renders the processing
    graph through the framework's processor player and keeps the host's musical time
    around it. It is the transport (playing, a sample position, rewind), the tempo and
    time signature, the play head that every hosted processor reads, a follower of
    incoming MIDI clock and, through TempoTapper, the tap tempo. Every change is
    announced with the change messages it inherits from TempoTapper.

    Threads:
    - device thread: the device callback, then one atomic advance of the position;
    - device and graph worker threads: getPosition(), under the transport lock;
    - MIDI input thread: the clock follower. Start, Continue and Stop go through play,
      stop and rewind; clock ticks update the measurement under the clock lock (held
      for a few stores and a mean of at most 21 values) and store the tempo once;
    - message thread: everything else.
    The transport lock guards tempo, signature, playing, position and sample rate for
    readers that need them together; it is held for a few loads or stores only and
    never across a call into another object. Single values are atomic, so the plain
    getters read them without the lock.
*/
class GraphProcessor : public juce::AudioProcessorPlayer,
                       public juce::AudioPlayHead,
                       public TempoTapper,
                       public MidiListener,
                       public CallbackSegments
{
public:
    explicit GraphProcessor (MillisecondClock clock = {});
    ~GraphProcessor() override;

    //==============================================================================
    /** Device thread: renders the graph, then moves the position on while playing.
        Channel counts and block sizes other than the ones the device was started
        with are adapted: missing inputs are silent, extra outputs are cleared, and
        longer blocks are rendered in pieces, each in its own time (the position
        moves on after each, and each gets the callback's MIDI that falls in it). */
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** The framework player's, under the device lock: a block never meets a graph half
        handed over, and the view of the device's channels is made for the new one. */
    void setProcessor (juce::AudioProcessor* processorToPlay);

    using AudioProcessorPlayer::handleIncomingMidiMessage;

    //==============================================================================
    /** Any thread that renders: where the current block starts. Always has a value. */
    juce::Optional<PositionInfo> getPosition() const override;

    /** Any thread that renders: where the current piece lies in the device's callback. */
    CallbackSegment getCallbackSegment() const noexcept override;

    //==============================================================================
    void play();
    void stop();

    /** Position to 0, or to the clock offset while following MIDI clock. */
    void rewind();

    bool isPlaying() const noexcept             { return playing.load(); }
    double getTempo() const noexcept            { return tempo.load(); }
    int getTimeSigNumerator() const noexcept    { return numerator.load(); }
    int getTimeSigDenominator() const noexcept  { return denominator.load(); }

    /** What the user last set of tempo and signature, kept from the first time the show's
        own cues (ShowRun) moved them; each of the two the user sets again takes the user's
        new value. Null while the run moved neither. The stored tree shows these. Message
        thread. */
    struct UserTempo
    {
        double tempo;
        int numerator, denominator;
    };

    const UserTempo* getUserTempoBeforeShow() const noexcept    { return userTempoBeforeShow.get(); }

    juce::int64 getSamplePosition() const;
    double getSampleRate() const;
    double getTimeInSeconds() const;

    /** Values that are not positive are refused; a change message is sent in any case. */
    void setTempo (double bpm);
    void setTimeSigNumerator (int newNumerator);
    void setTimeSigDenominator (int newDenominator);

    /** Takes all three together when the tempo is valid; a numerator or denominator
        that is not positive keeps its current value. Change message in any case. */
    void setTempoAndTimeSignature (double bpm, int newNumerator, int newDenominator);

    /** Message thread, when the device changes; rates that are not positive are refused. */
    void setSampleRate (double newSampleRate);

    /** One tap; adopts the tapped tempo when there is one. Returns it, or 0. */
    double tapTempo();

    //==============================================================================
    /** Follow incoming MIDI clock or not. Restarts the measurement, seeds the averaging
        history with 120 BPM and, when switched on, moves the position to the offset. */
    void setMidiClockSync (bool shouldSync);
    bool isMidiClockSync() const noexcept       { return clockSync.load(); }

    bool isMidiClockAveraging() const noexcept  { return clockAveraging.load(); }
    void setMidiClockAveraging (bool shouldAverage) noexcept  { clockAveraging.store (shouldAverage); }

    int getMidiClockOffset() const noexcept     { return clockOffset.load(); }
    void setMidiClockOffset (int samples) noexcept  { clockOffset.store (samples); }

    /** The node id of the MIDI input followed, -1 for none. */
    int getMidiClockDevice() const noexcept     { return clockDevice.load(); }

    /** Stores the id and moves the follower from the old input node to the new one;
        either may be null. Message thread. */
    void setMidiClockDevice (MidiInputDevice* oldNode, MidiInputDevice* newNode, int id);

    /** Empties the averaging history. */
    void clearClockTempoHistory();

    /** A copy of the averaging history (at most maxClockHistory values). */
    juce::Array<double> getClockTempoHistory() const;

    static constexpr int maxClockHistory = 21;

    /** MIDI input thread: the clock follower (Start, Continue, Stop, Timing Clock). */
    void handleIncomingMidiMessage (MidiInputDevice* source, const juce::MidiMessage& message) override;

    //==============================================================================
    /** Writes tempo, transport and clock settings into a "TempoAndSync" tree. */
    void saveTempoAndSync (juce::ValueTree& tree) const;

    /** Reads a "TempoAndSync" tree; any other tree is ignored. The clock device id is
        handed to chooseClockDevice (which attaches the follower to that input), or
        stored plainly when none is given. */
    void loadTempoAndSync (const juce::ValueTree& tree, const std::function<void (int)>& chooseClockDevice = {});

    /** The state of a fresh project: stopped at 0, 120 BPM in 4/4, clock sync off,
        clock offset 0, averaging on with an empty history. */
    void resetTempoAndSync();

private:
    /** Before each tempo or signature setter: keeps the user's when the show's run moves
        them first. */
    void noteTempoSetter();

    /** After one: what the user set is the user's from now on (the tempo, the signature or
        both), while what the run moved of the other stays kept. */
    void keepUsersTempo (bool tempoSet, bool signatureSet);

    void clockTick();
    void renderBlock (const float* const* ins, int numIns, float* const* outs, int numOuts,
                      int numSamples, const juce::AudioIODeviceCallbackContext& context);
    /** Device thread: one block of the started device's shape through the graph, with
        its MIDI from the player's collector, or from midiOfCallback (the whole
        callback's, from its piece's start on) for a piece. */
    void playGraph (const float* const* ins, int numIns, float* const* outs, int numOuts,
                    int numSamples, const juce::AudioIODeviceCallbackContext& context,
                    const juce::MidiBuffer* midiOfCallback = nullptr, int pieceStart = 0);
    /** One atomic addition while playing, so that a concurrent rewind stays. */
    void advancePosition (int numSamples) noexcept;
    /** Message thread, under ioLock: the graph's channels and their view, for playGraph. */
    void prepareGraphView();

    //==============================================================================
    std::atomic<juce::int64> samplePosition { 0 };
    double sampleRate = 44100.0;                    // guarded by lock
    std::atomic<bool> playing { false };
    std::atomic<double> tempo { 120.0 };
    std::atomic<int> numerator { 4 };
    std::atomic<int> denominator { 4 };
    std::atomic<bool> clockSync { false };
    std::atomic<bool> clockAveraging { false };
    std::atomic<int> clockDevice { -1 };
    std::atomic<int> clockOffset { 0 };

    // The clock measurement, guarded by clockLock: the message thread restarts and
    // reseeds it while the MIDI input thread may be measuring.
    double lastClockTime = 0.0;
    double lastClockTempo = 0.0;
    std::unique_ptr<UserTempo> userTempoBeforeShow;   // message thread
    int tickCounter = 0;
    std::array<double, maxClockHistory> clockHistory {};
    int clockHistorySize = 0;
    int historyIndex = 0;
    juce::SpinLock clockLock;

    juce::SpinLock lock;

    // What the device was started with, and scratch space for blocks that differ.
    // Resized on the message thread under ioLock, which the device thread only tries.
    juce::CriticalSection ioLock;
    int deviceInputs = 0, deviceOutputs = 0, deviceBlockSize = 0;
    juce::AudioBuffer<float> silentInput, spareOutputs;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;

    // The graph is played here rather than through the framework player's callback, which
    // makes a referring buffer for every block: that mallocs its channel pointer array on
    // a device of 32 channels or more. The view below is made under ioLock for every block
    // length up to the started one (longer blocks are rendered in pieces of that length);
    // the device thread only writes the block's pointers into it.
    int graphInputs = 0, graphOutputs = 0;
    std::vector<float*> graphChannels;
    ChannelView graphView;
    juce::AudioBuffer<float> graphSpareInputs;   // the graph's inputs beyond the device's outputs
    juce::MidiBuffer graphMidi;
    juce::MidiBuffer callbackMidi;               // a callback's MIDI, shared out among its pieces

    // The piece being rendered, written by the device thread before the graph runs it.
    std::atomic<int> pieceStart { 0 }, pieceCallbackLength { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphProcessor)
};
