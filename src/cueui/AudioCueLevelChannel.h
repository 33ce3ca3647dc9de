#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "cues/Cue.h"

class AudioCue;
class DataModule;

/** One strip of an audio cue's "Levels" page: a vertical fader over a linear gain of 0
    to 2, shown in decibels, for the master level or for one output pair of the cue's
    level matrix. The matrix is the only store: the players read it at every block, so
    a move is heard from the next block on. Message thread.
*/
class AudioCueLevelChannel  : public juce::Component,
                              public juce::Slider::Listener
{
public:
    /** The index of the master strip; pair strips take the first output of their pair. */
    static constexpr int masterIndex = 100;

    AudioCueLevelChannel (int channelIndex, DataModule* dataModule, Cue* cue);
    ~AudioCueLevelChannel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    /** The strip's label; the fader's tooltip names the output. */
    void setChannelName (const juce::String& name);
    /** Shows a gain without writing it anywhere. */
    void setValue (double gain);

    int getChannelIndex() const noexcept            { return channelIndex; }
    juce::Slider& getFader() const noexcept         { return *fader; }
    juce::Label& getValueLabel() const noexcept     { return *valueLabel; }
    juce::Label& getChannelLabel() const noexcept   { return *channelLabel; }

    /** 20 log10 (gain) with two decimals and "dB"; "-oodB" for no gain. */
    static juce::String gainText (double gain);

private:
    AudioCue* getAudioCue() const;

    const int channelIndex;
    DataModule* dataModule;
    juce::WeakReference<Cue> cue;
    std::unique_ptr<juce::Slider> fader;
    std::unique_ptr<juce::Label> valueLabel, channelLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCueLevelChannel)
};
