#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The OK and Cancel pair at the bottom of the program's modal dialogs. OK tells the
    change listeners and ends the dialog with 1; Cancel ends it with 0 and tells
    nobody. Message thread.
*/
class OkCancelButtons  : public juce::Component,
                         public juce::Button::Listener,
                         public juce::ChangeBroadcaster
{
public:
    OkCancelButtons();
    ~OkCancelButtons() override;

    juce::TextButton& getOkButton() noexcept         { return okButton; }
    juce::TextButton& getCancelButton() noexcept     { return cancelButton; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;

private:
    juce::TextButton okButton, cancelButton;

    void endModal (int result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OkCancelButtons)
};
