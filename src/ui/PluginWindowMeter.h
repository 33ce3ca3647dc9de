#pragma once

#include "engine/QvProcessorBase.h"
#include "ui/BarMeter.h"
#include "ui/DrawableLedMeter.h"

/** The strip of level meters in a plug-in window's header: a MIDI activity lamp when
    the processor takes MIDI, then one narrow bar per input channel and one per output
    channel. It registers its meters with the processor's meter source and the meter
    updater and takes them off both before they go. Clicks fall through to the header.
    Message thread.
*/
class PluginWindowMeter : public juce::Component
{
public:
    /** The processor should outlive the strip; if it does not, the strip only stops
        touching it. */
    explicit PluginWindowMeter (QvProcessorBase& processor);
    ~PluginWindowMeter() override;

    /** Bars for the processor's current channel counts (the lamp stays). */
    void rebuildMeters();

    /** What the header leaves for the strip at its current height. */
    int getRequiredWidth() const;

    int getNumInputBars() const noexcept            { return inputBars.size(); }
    int getNumOutputBars() const noexcept           { return outputBars.size(); }
    BarMeter* getInputBar (int index) const noexcept  { return inputBars[index]; }
    BarMeter* getOutputBar (int index) const noexcept { return outputBars[index]; }
    DrawableLedMeter* getMidiLight() const noexcept { return midiLight.get(); }

    void resized() override;

    static constexpr int barPitch = 10;   // an 8-pixel bar and a 2-pixel gap
    static constexpr int barWidth = 8;
    static constexpr int numBarSegments = 8;

private:
    void releaseBars();

    juce::WeakReference<QvProcessorBase> processor;
    juce::OwnedArray<BarMeter> inputBars;
    juce::OwnedArray<BarMeter> outputBars;
    std::unique_ptr<DrawableLedMeter> midiLight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindowMeter)
};
