#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/** A stored patch: connections grouped by the output pin they leave, captured from
    the graph (Router::store...), edited without touching the graph, written into a
    value tree and read back, and applied to the graph later (Router::recallPatch,
    Router::applyNode...Patch).

    Node ids are the graph's unsigned 32-bit ids. In value trees they are stored as
    64-bit integers holding the unsigned value, so ids above 2^31 survive a round
    trip; an older sign-extended value reads back to the same id.

    Several pins may carry the same (node id, channel); lookups use the first.
    Message thread only: nothing here locks. Editing operations that say so send an
    asynchronous change message (only when there are listeners).
*/
class PatchContainer : public juce::ChangeBroadcaster
{
public:
    static constexpr int midiChannel = 4096;

    /** One stored connection. Its source normally repeats its pin's node and
        channel; a pin is applied by its own fields, not by these. */
    struct PatchConnection
    {
        juce::uint32 sourceNodeId = 0;
        int sourceChannel = 0;
        juce::uint32 destNodeId = 0;
        int destChannel = 0;
        bool isMidi = false;    // written as "isMidi"; nothing sets or reads it

        bool matches (juce::uint32 s, int sc, juce::uint32 d, int dc) const noexcept
        {
            return sourceNodeId == s && sourceChannel == sc && destNodeId == d && destChannel == dc;
        }
    };

    /** A source pin and the connections that leave it, in order of addition. */
    struct OutputPin
    {
        OutputPin (juce::uint32 nodeIdToUse, int channelToUse) noexcept
            : nodeId (nodeIdToUse), channel (channelToUse) {}

        void addConnection (juce::uint32 sourceNodeId, int sourceChannel,
                            juce::uint32 destNodeId, int destChannel);

        int getNumConnections() const noexcept                  { return (int) connections.size(); }
        const PatchConnection* getConnection (int index) const noexcept;

        juce::uint32 nodeId;
        int channel;
        std::vector<PatchConnection> connections;
    };

    PatchContainer() = default;
    ~PatchContainer() override;

    /** Deletes every pin and record; no change message. */
    void clear();

    int getNumOutputPins() const noexcept                       { return pins.size(); }
    OutputPin* getOutputPin (int index) const noexcept          { return pins[index]; }
    void addOutputPin (std::unique_ptr<OutputPin> pin);

    OutputPin* findOutputPin (juce::uint32 nodeId, int channel) const noexcept;
    const PatchConnection* findConnectionFrom (juce::uint32 nodeId, int channel) const noexcept;
    const PatchConnection* findConnectionTo (juce::uint32 nodeId, int channel) const noexcept;

    /** Records in all pins that end at this input pin. */
    int countSources (juce::uint32 nodeId, int channel) const noexcept;
    /** Records of the first pin with this node and channel; 0 when there is none. */
    int countTargets (juce::uint32 nodeId, int channel) const noexcept;

    bool isConnected (juce::uint32 sourceNodeId, int sourceChannel,
                      juce::uint32 destNodeId, int destChannel) const noexcept;

    /** Adds the record to the first pin of its source (made when missing) unless it
        is there already; a change message either way. */
    void addConnection (juce::uint32 sourceNodeId, int sourceChannel,
                        juce::uint32 destNodeId, int destChannel);

    /** Deletes the first pin with this node and channel and its records. */
    void removeOutputConnections (juce::uint32 nodeId, int channel, bool notify);
    /** Deletes the first record ending at this pin; its pin stays, even if empty. */
    void removeInputConnection (juce::uint32 nodeId, int channel, bool notify);
    void removeMidiConnection (juce::uint32 sourceNodeId, juce::uint32 destNodeId);

    void connectAudioFromOutput (juce::uint32 sourceNodeId, int sourceChannel,
                                 juce::uint32 destNodeId, int destChannel, bool replaceTargets);
    void connectAudioToInput (juce::uint32 sourceNodeId, int sourceChannel,
                              juce::uint32 destNodeId, int destChannel, bool replaceSources);
    void connectMidiFromOutput (juce::uint32 sourceNodeId, juce::uint32 destNodeId, bool replaceTargets);
    void connectMidiToInput (juce::uint32 sourceNodeId, juce::uint32 destNodeId, bool replaceSources);

    /** Appends one "outputs" child per pin, each with one "point" child per record. */
    void saveToTree (juce::ValueTree& tree) const;
    /** Appends the pins of every child of the tree; no merging, no change message. */
    void loadFromTree (const juce::ValueTree& tree);

    /** The unsigned id as a tree stores it. */
    static juce::var idToVar (juce::uint32 nodeId);
    /** Reads a stored id; missing or non-numeric values read as 0. */
    static juce::uint32 idFromVar (const juce::var& value);

private:
    juce::OwnedArray<OutputPin> pins;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PatchContainer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchContainer)
};
