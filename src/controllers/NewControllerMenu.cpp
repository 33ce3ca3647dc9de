/*
 * Offers three buttons, each of which hands over to one ControllerManager call and then closes the
 * surrounding call-out. buttonClicked() does the work: it picks the action by comparing button
 * addresses, and closes the parent afterwards only if the menu has survived the call.
 */
#include "controllers/NewControllerMenu.h"

#include "controllers/ControllerManager.h"

NewControllerMenu::NewControllerMenu (ControllerManager& m, DataModule& module)
    : manager (m), dataModule (module)
{
    auto setUp = [this] (juce::TextButton& button, const juce::String& name, const juce::String& text,
                         const juce::String& tooltip)
    {
        // The component name is a fixed identifier and stays untranslated; the visible text and
        // tooltip go through TRANS.
        button.setName (name);
        button.setButtonText (TRANS (text));
        button.setTooltip (TRANS (tooltip));
        button.addListener (this);
        addAndMakeVisible (button);
    };

    setUp (newMidiButton, "newMidiController", "New MIDI Controller", "Create a new MIDI Controller");
    setUp (loadButton, "loadControllerButton", "Load From File", "Load a controller from file");
    setUp (newOscButton, "newOSCcntroller", "New OSC Controller", "Create a new OSC controller");

    setSize (490, 45);
}

NewControllerMenu::~NewControllerMenu()
{
    for (auto* button : { &newMidiButton, &loadButton, &newOscButton })
        button->removeListener (this);
}

void NewControllerMenu::buttonClicked (juce::Button* button)
{
    // The dialogs run before these return; the call-out may be gone by then.
    juce::Component::SafePointer<NewControllerMenu> self (this);

    if (button == &newMidiButton)
        manager.createMidiController();
    else if (button == &loadButton)
        manager.loadControllerFromFile();
    else if (button == &newOscButton)
        manager.createOscController();
    else
        return;

    // Ending the parent's modal state dismisses the call-out. No member may be touched before this
    // check, since the menu could have been deleted.
    if (self != nullptr)
        if (auto* parent = self->getParentComponent())
            parent->exitModalState (0);
}

void NewControllerMenu::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff686868));
}

void NewControllerMenu::resized()
{
    newMidiButton.setBounds (5, 7, 152, 32);
    newOscButton.setBounds (162, 8, 152, 32);
    // At the set width of 490 this starts at x = 333, leaving 5 pixels at the right.
    loadButton.setBounds (getWidth() - 157, 7, 152, 32);
}
