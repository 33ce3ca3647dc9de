#include "ui/OkCancelButtons.h"

OkCancelButtons::OkCancelButtons()
{
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    okButton.setButtonText (TRANS ("OK"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    okButton.addListener (this);
    cancelButton.addListener (this);
}

OkCancelButtons::~OkCancelButtons()
{
    okButton.removeListener (this);
    cancelButton.removeListener (this);
}

void OkCancelButtons::resized()
{
    okButton.setBounds (0, 0, getWidth() / 2 - 2, getHeight());
    cancelButton.setBounds (getWidth() / 2 + 2, 0, getWidth() / 2 - 2, getHeight());
}

void OkCancelButtons::paint (juce::Graphics&)
{
}

void OkCancelButtons::endModal (int result)
{
    if (auto* top = getTopLevelComponent())
        if (top->isCurrentlyModal (false))
            top->exitModalState (result);
}

void OkCancelButtons::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        sendChangeMessage();
        endModal (1);
    }
    else if (button == &cancelButton)
    {
        endModal (0);
    }
}
