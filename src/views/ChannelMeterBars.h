#pragma once

#include "engine/QvProcessorBase.h"
#include "ui/BarMeter.h"

/** The channel meters of a chain head box or a plug-in box: one bar per input and
    one per output channel of the box's processor, bar k showing channel k, each
    registered with the processor's meter source and the meter updater. The box lays
    the bars out; this keeps them in step with the processor. Message thread.
*/
class ChannelMeterBars
{
public:
    static constexpr int numSegments = 17;

    /** The bars become children of the owner. */
    explicit ChannelMeterBars (juce::Component& owner);
    /** Takes every bar off the updater. The owner takes them off the processor it
        still shows (detachFrom) before. */
    ~ChannelMeterBars();

    /** Bars for the processor's channel counts: new ones appended, surplus ones taken
        from the front, then every bar numbered and put in the processor's lists. */
    void update (QvProcessorBase& processor);

    /** Takes every bar off the processor's meter lists; other views' meters stay. The
        bars themselves stay for the next processor. */
    void detachFrom (QvProcessorBase& processor);

    int getNumInputs() const noexcept               { return inputBars.size(); }
    int getNumOutputs() const noexcept              { return outputBars.size(); }
    int getNumBars() const noexcept                 { return inputBars.size() + outputBars.size(); }

    juce::OwnedArray<BarMeter> inputBars;
    juce::OwnedArray<BarMeter> outputBars;

private:
    void updateSide (QvProcessorBase& processor, bool isInput);

    juce::Component& owner;

    JUCE_DECLARE_NON_COPYABLE (ChannelMeterBars)
};
