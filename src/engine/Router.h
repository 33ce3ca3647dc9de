#pragma once

#include "engine/AudioProcessorGraphMultiThreaded.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

class AudioCore;
class AudioHardwareProcessor;
class PatchContainer;
class QvProcessorBase;

/** The host's one processing graph and the owner of its patch. Besides the graph it
    keeps the two device nodes (input 1, output 2) and offers pin-level patch edits,
    processor-level edits, and storing and applying patches through PatchContainer,
    with an exclusion test and respect for isolated processors.

    Every operation here runs on the message thread. The loops over the connection
    list read it between graph calls, which is safe because the message thread is
    the only editor of connections. Edits reach the audio thread through the graph's
    rebuild. Change listeners (the chain manager, the patch views) are told after
    edits with asynchronous, coalesced change messages.
*/
class Router  : public AudioProcessorGraphMultiThreaded,
                public juce::ChangeBroadcaster
{
public:
    static constexpr int midiChannel = midiChannelIndex;

    /** Answers true for a processor id that a recall leaves out (a snapshot filter's
        plug-in exclusions); an empty function excludes nothing. */
    using ExclusionTest = std::function<bool (juce::uint32 processorId)>;

    explicit Router (AudioCore* audioCore);
    ~Router() override;

    //==============================================================================
    /** The device nodes (ids 1 and 2), or nullptr when they are gone (a cleared graph). */
    AudioHardwareProcessor* getInputNode() const;
    AudioHardwareProcessor* getOutputNode() const;
    AudioCore* getAudioCore() const noexcept                  { return audioCore; }

    juce::String getInputChannelLabel (int channel) const;
    juce::String getOutputChannelLabel (int channel) const;

    juce::AudioProcessor* getProcessorForId (juce::uint32 nodeId) const;
    bool hasNode (juce::uint32 nodeId) const;

    /** False for a missing node and for processors that are not a QvProcessorBase. */
    bool isIsolated (juce::uint32 nodeId) const;

    bool isProcessingStarted() const noexcept                 { return isStarted(); }

    /** Silence from the next block on (set under the callback lock), then the workers stop. */
    void suspendProcessing();
    void resumeProcessing();
    using juce::AudioProcessor::suspendProcessing;

    //==============================================================================
    // Queries on the graph's connections.

    std::vector<Connection> getConnectionsFromOutput (juce::uint32 nodeId, int channel) const;
    std::vector<Connection> getConnectionsToInput (juce::uint32 nodeId, int channel) const;
    const Connection* findFirstConnectionFrom (juce::uint32 nodeId, int channel) const;
    const Connection* findFirstConnectionTo (juce::uint32 nodeId, int channel) const;
    int countConnectionsFrom (juce::uint32 nodeId, int channel) const;
    int countConnectionsTo (juce::uint32 nodeId, int channel) const;
    bool isConnected (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel) const;

    //==============================================================================
    // Pin edits. Source id 0 means no source: it disconnects the destination pin.

    /** Refuses a connection that would close a loop, a missing node, or anything the
        graph refuses; the result says whether the pin ended up as asked. */
    bool setConnection (juce::uint32 sourceId, juce::uint32 destId, int sourceChannel, int destChannel, bool notify);

    /** Removes the connection; a change message whether or not it existed. */
    bool removeConnectionAndNotify (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel);

    /** Removes the pin's connections, except those into isolated processors unless
        includeIsolatedTargets is set. */
    void disconnectOutput (juce::uint32 nodeId, int channel, bool includeIsolatedTargets, bool notify);
    void disconnectInput (juce::uint32 nodeId, int channel, bool notify);

    /** Removes every MIDI connection into the node and asks it to end its held notes. */
    void disconnectMidiInput (juce::uint32 nodeId, bool notify);
    bool connectMidi (juce::uint32 sourceId, juce::uint32 destId, bool replaceDestSources, bool notify);
    bool connectMidiFrom (juce::uint32 sourceId, juce::uint32 destId, bool replaceSourceTargets);

    //==============================================================================
    // Processor edits (audio pins only), by the processors' own ids. A null processor
    // does nothing.

    /** Connects output i of one to input i of the other, for the channels both have. */
    void connectProcessors (QvProcessorBase* from, QvProcessorBase* to);
    /** Gives the second processor the output (or input) connections of the first; the
        first keeps its own. */
    void moveOutputConnections (QvProcessorBase* from, QvProcessorBase* to);
    void moveInputConnections (QvProcessorBase* from, QvProcessorBase* to);
    void disconnectAllOutputs (QvProcessorBase* processor);
    void disconnectAllInputs (QvProcessorBase* processor);

    /** Removes every connection into the device output node; no change message. */
    void disconnectDeviceOutputs();

    /** Drops connections that no longer fit the node's channels and prepares the node
        again for its new channel counts, at once. */
    void refreshNodeChannels (juce::uint32 nodeId);

    //==============================================================================
    // Stored patches. Storing appends to the container and leaves the graph alone.

    void storeAudioPatch (PatchContainer&) const;
    void storeMidiPatch (PatchContainer&) const;
    void storeNodeAudioPatch (QvProcessorBase* processor, PatchContainer&) const;
    void storeNodeMidiPatch (QvProcessorBase* processor, PatchContainer&) const;

    /** Applies a stored whole patch: each stored output pin is first emptied (unless
        additive), then given its stored connections, skipping excluded and (unless
        included) isolated processors, missing nodes and loops. */
    void recallPatch (const PatchContainer&, const ExclusionTest& isExcluded, bool notify,
                      bool includeIsolated, bool additive);

    /** Prepares the graph, then makes the stored connections to the device's channels
        that did not fit before (a project opened while no device was open). */
    void prepareToPlay (double sampleRate, int estimatedSamplesPerBlock) override;

    /** Stored connections to or from the device's channels that wait for the device's
        nodes to have those channels; saved with the patch as they were stored. */
    int getNumPendingHardwareConnections() const;

    /** Makes the pending hardware connections that fit now; true when any was made. */
    bool connectPendingHardware();

    /** Replaces the node's audio connections by the stored audio ones; MIDI stays. */
    void applyNodeAudioPatch (juce::uint32 nodeId, const PatchContainer&);
    /** Replaces the node's MIDI connections by the stored ones. */
    void applyNodeMidiPatch (juce::uint32 nodeId, const PatchContainer&);

private:
    void removeConnectionsInto (juce::uint32 nodeId, int channel);
    void removeConnectionsFrom (juce::uint32 nodeId, int channel);
    void applyPinConnections (juce::uint32 sourceId, int sourceChannel,
                              const std::vector<Connection>& targets,
                              const ExclusionTest& isExcluded, bool includeIsolated);
    void applyNodePatch (const PatchContainer&);
    bool waitsForHardwareChannels (juce::uint32 s, int c, juce::uint32 t, int tc) const;
    void dropPendingFrom (juce::uint32 nodeId, int channel);

    AudioCore* const audioCore;
    std::vector<Connection> pendingHardwareConnections;   // node lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Router)
};
