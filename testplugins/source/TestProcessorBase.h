#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What the test plug-ins have in common: the name from the build, a generic editor,
    and a state made of every parameter's value plus the current program, so that host
    tests can check that a state survives a save and a restore. Everything here runs on
    the host's message thread except processBlock in the subclasses.
*/
class TestProcessorBase  : public juce::AudioProcessor
{
public:
    explicit TestProcessorBase (const BusesProperties& buses)
        : AudioProcessor (buses)
    {
    }

    const juce::String getName() const override                 { return JucePlugin_Name; }
    bool hasEditor() const override                             { return true; }
    juce::AudioProcessorEditor* createEditor() override         { return new juce::GenericAudioProcessorEditor (*this); }
    double getTailLengthSeconds() const override                { return 0.0; }
    bool acceptsMidi() const override                           { return false; }
    bool producesMidi() const override                          { return false; }

    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return "Default"; }
    void changeProgramName (int, const juce::String&) override  {}

    void prepareToPlay (double, int) override                   {}
    void releaseResources() override                            {}

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        juce::XmlElement state ("CorvaneTestState");
        state.setAttribute ("program", getCurrentProgram());

        for (auto* p : getParameters())
        {
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            {
                auto* param = state.createNewChildElement ("Param");
                param->setAttribute ("id", withId->paramID);
                param->setAttribute ("value", (double) p->getValue());
            }
        }

        copyXmlToBinary (state, destData);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        auto state = getXmlFromBinary (data, sizeInBytes);

        if (state == nullptr || ! state->hasTagName ("CorvaneTestState"))
            return;   // not ours: keep what we have

        restoreProgramFromState (state->getIntAttribute ("program", getCurrentProgram()));

        for (auto* child : state->getChildWithTagNameIterator ("Param"))
            if (auto* p = findParameter (child->getStringAttribute ("id")))
                p->setValueNotifyingHost ((float) child->getDoubleAttribute ("value", p->getValue()));
    }

protected:
    /** Called before the parameter values of a restored state are applied. */
    virtual void restoreProgramFromState (int) {}

    juce::AudioProcessorParameter* findParameter (const juce::String& id) const
    {
        for (auto* p : getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                if (withId->paramID == id)
                    return p;

        return nullptr;
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestProcessorBase)
};
