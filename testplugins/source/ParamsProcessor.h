#pragma once

#include "TestProcessorBase.h"

/** "Corvane Test Params": stereo audio passes through; 200 parameters "Param 0" to
    "Param 199" (0 to 1, 0 at start) do nothing else; "Corvane Test ManyParams" is the
    same with 2,000. Program 1, "Moving", makes the plug-in move "Param 0" by itself
    every few milliseconds, reported to the host from the plug-in's own thread (its own
    message thread, not the host's), the way a plug-in with an LFO or an editor thread
    does; program 0, "Still", stops it.
*/
class ParamsProcessor  : public TestProcessorBase,
                         private juce::Timer
{
public:
   #ifdef CORVANE_TESTPLUGIN_PARAMETERS
    static constexpr int numParameters = CORVANE_TESTPLUGIN_PARAMETERS;
   #else
    static constexpr int numParameters = 200;
   #endif
    static constexpr int movingProgram = 1;

    ParamsProcessor()
        : TestProcessorBase (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        for (int i = 0; i < numParameters; ++i)
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "p" + juce::String (i), 1 },
                                                         "Param " + juce::String (i),
                                                         juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
    }

    ~ParamsProcessor() override
    {
        stopTimer();
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
            && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    int getNumPrograms() override                   { return 2; }
    int getCurrentProgram() override                { return currentProgram; }
    const juce::String getProgramName (int index) override
    {
        return index == movingProgram ? "Moving" : index == 0 ? "Still" : juce::String();
    }

    void setCurrentProgram (int index) override
    {
        if (index != 0 && index != movingProgram)
            return;

        currentProgram = index;

        if (index == movingProgram)
            startTimer (2);
        else
            stopTimer();
    }

private:
    void timerCallback() override
    {
        step = (step + 1) % 64;
        getParameters()[0]->setValueNotifyingHost ((float) step / 64.0f);
    }

    int currentProgram = 0;
    int step = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamsProcessor)
};
