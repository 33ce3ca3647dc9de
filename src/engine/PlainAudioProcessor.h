#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** An AudioProcessor that only does audio: nothing to prepare or release, no tail, no
    MIDI, no editor, one unnamed program and no state. Our own processors derive from it
    (through QvProcessorBase too) and override what they have; a subclass still names
    itself (getName) and processes (processBlock). Plug-in containers override all of it.
    Holds no data; every thread a subclass runs on may call these.
*/
class PlainAudioProcessor  : public juce::AudioProcessor
{
public:
    void prepareToPlay (double, int) override                   {}
    void releaseResources() override                            {}
    double getTailLengthSeconds() const override                { return 0.0; }
    bool acceptsMidi() const override                           { return false; }
    bool producesMidi() const override                          { return false; }

    juce::AudioProcessorEditor* createEditor() override         { return nullptr; }
    bool hasEditor() const override                             { return false; }

    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return {}; }
    void changeProgramName (int, const juce::String&) override  {}

    void getStateInformation (juce::MemoryBlock&) override      {}
    void setStateInformation (const void*, int) override        {}

protected:
    using juce::AudioProcessor::AudioProcessor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlainAudioProcessor)
};
