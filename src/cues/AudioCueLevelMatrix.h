#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>

/** An audio cue's output levels: a master gain and one gain for each of the eight
    outputs of the audio-cue engine, all linear and 1.0 by default.

    The message thread edits and stores them. The values themselves sit in a Gains
    block that the players' streams share, so the device thread reads them with
    plain atomic loads, even while the cue that owns the matrix is being deleted.
*/
class AudioCueLevelMatrix  : public juce::ChangeBroadcaster
{
public:
    static constexpr int numChannels = 8;
    /** The highest level the levels page offers, master and channels alike. */
    static constexpr double maxLevel = 2.0;

    /** The values as the device thread reads them; atomics, so no lock is needed. */
    struct Gains
    {
        Gains() noexcept;

        /** MasterLevel (as a float) times the channel's level; 0 outside the outputs. */
        float getChannelGain (int channel) const noexcept;

        std::atomic<double> master { 1.0 };
        std::array<std::atomic<float>, numChannels> channels;
    };

    AudioCueLevelMatrix();
    ~AudioCueLevelMatrix() override;

    double getMasterLevel() const noexcept;
    /** The levels page sets the master level and then sends the change message itself. */
    void setMasterLevel (double newLevel, bool notify);

    /** The level of one output; 0 outside the eight. */
    float getChannelLevel (int channel) const noexcept;
    /** Stores the value as a float. An index outside the eight outputs is ignored:
        there is no output for it to act on. */
    void setChannelLevel (int channel, double value, bool notify);

    float getChannelGain (int channel) const noexcept     { return gains->getChannelGain (channel); }
    int getNumChannelLevels() const noexcept              { return numChannels; }

    /** Writes "MasterLevel" and "ChMaster0" to "ChMaster7" into the given element;
        nothing into an invalid tree. */
    void saveToTree (juce::ValueTree& tree) const;
    /** Reads the same properties, each missing one (or one that is no finite number)
        keeping its value; the others are held to 0 to maxLevel. */
    void loadFromTree (const juce::ValueTree& tree);

    /** The shared block for a player's stream; it stays valid while the stream lives. */
    std::shared_ptr<const Gains> getSharedGains() const noexcept  { return gains; }

private:
    std::shared_ptr<Gains> gains;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioCueLevelMatrix)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCueLevelMatrix)
};
