/*
 * Holds a cue's gains in one heap block of atomics that the matrix and its readers own jointly, so
 * an edit reaches a running stream without a lock or a copy. Setters store what they are given and
 * can announce it; loading clamps instead and announces nothing.
 */
#include "cues/AudioCueLevelMatrix.h"

#include "engine/Identifiers.h"
#include "engine/InputChecks.h"

AudioCueLevelMatrix::Gains::Gains() noexcept
{
    // A default-constructed atomic holds 0 or, before C++20, no defined value, so each needs its
    // 1.0 here.
    for (auto& c : channels)
        c.store (1.0f);
}

float AudioCueLevelMatrix::Gains::getChannelGain (int channel) const noexcept
{
    if (! juce::isPositiveAndBelow (channel, numChannels))
        return 0.0f;

    // Two separate loads: a reader may briefly pair a new master with an old channel level. The
    // product is not clamped, so 2.0 and 2.0 give 4.0.
    return (float) master.load (std::memory_order_relaxed) * channels[(size_t) channel].load (std::memory_order_relaxed);
}

//==============================================================================
AudioCueLevelMatrix::AudioCueLevelMatrix()
    : gains (std::make_shared<Gains>())
{
}

AudioCueLevelMatrix::~AudioCueLevelMatrix() = default;

double AudioCueLevelMatrix::getMasterLevel() const noexcept
{
    return gains->master.load();
}

void AudioCueLevelMatrix::setMasterLevel (double newLevel, bool notify)
{
    gains->master.store (newLevel);

    // Delivered asynchronously, so several changes in a row can reach listeners as one callback.
    if (notify)
        sendChangeMessage();
}

float AudioCueLevelMatrix::getChannelLevel (int channel) const noexcept
{
    if (! juce::isPositiveAndBelow (channel, numChannels))
        return 0.0f;

    return gains->channels[(size_t) channel].load();
}

void AudioCueLevelMatrix::setChannelLevel (int channel, double value, bool notify)
{
    if (! juce::isPositiveAndBelow (channel, numChannels))
        return;

    gains->channels[(size_t) channel].store ((float) value);

    if (notify)
        sendChangeMessage();
}

void AudioCueLevelMatrix::saveToTree (juce::ValueTree& tree) const
{
    if (! tree.isValid())
        return;

    // The null undo manager keeps saving out of any undo history.
    tree.setProperty (IDs::MasterLevel, getMasterLevel(), nullptr);

    for (int i = 0; i < numChannels; ++i)
        tree.setProperty (IDs::ChMaster + juce::String (i), (double) getChannelLevel (i), nullptr);
}

void AudioCueLevelMatrix::loadFromTree (const juce::ValueTree& tree)
{
    // As the levels page offers them: a stored value that is no finite number keeps the
    // level, the others are held to 0 to 2.
    gains->master.store (InputChecks::readClampedNumber (tree.getProperty (IDs::MasterLevel), 0.0, maxLevel,
                                                         getMasterLevel()));

    for (int i = 0; i < numChannels; ++i)
    {
        // A stored 2.7 loads as 2.0.
        const auto value = InputChecks::readClampedNumber (tree.getProperty (IDs::ChMaster + juce::String (i)), 0.0,
                                                           maxLevel, (double) getChannelLevel (i));
        gains->channels[(size_t) i].store ((float) value);
    }
}
