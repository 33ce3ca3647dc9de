#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ControllerManager;
class DataModule;

/** The call-out of the controllers window with the three ways to add a controller:
    a new MIDI controller, one loaded from a file, a new OSC controller. Each click runs
    its dialog before it returns, then closes the call-out. Message thread.
*/
class NewControllerMenu  : public juce::Component,
                           private juce::Button::Listener
{
public:
    NewControllerMenu (ControllerManager& manager, DataModule& dataModule);
    ~NewControllerMenu() override;

    juce::TextButton& getNewMidiButton() noexcept       { return newMidiButton; }
    juce::TextButton& getLoadButton() noexcept          { return loadButton; }
    juce::TextButton& getNewOscButton() noexcept        { return newOscButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    ControllerManager& manager;
    DataModule& dataModule;

    juce::TextButton newMidiButton, loadButton, newOscButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewControllerMenu)
};
