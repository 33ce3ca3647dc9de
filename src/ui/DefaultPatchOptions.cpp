/*
 * Shows and edits three stored patch defaults. A click on a choice label reaches mouseDown, which
 * opens that choice's menu asynchronously; the result goes through menuItemChosen into the
 * settings, and updateLabels then reads the settings back into the labels. The page keeps no copy
 * of the values, so the settings are the one source for what it shows. A stored -1, or no stored
 * value, means not connected.
 */
#include "ui/DefaultPatchOptions.h"

#include "app/DataModule.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/Identifiers.h"
#include "engine/MidiHandler.h"
#include "engine/Router.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/RoutingMenus.h"

DefaultPatchOptions::DefaultPatchOptions (DataModule& dm)
    : dataModule (dm)
{
    descriptionLabel = makeLabel ("descriptionLabel",
                                  TRANS ("The Audio & Midi Patch that will be applied to new plugins added to a project"),
                                  15.0f, false);
    labelAudioInputPatch = makeLabel ("labelAudioInputPatch", TRANS ("Default First Audio Input"), 16.0f, true);
    selectedAudioInputLabel = makeLabel ("selectedAudioInputLabel", TRANS ("Not Connected"), 15.0f, false);
    labelAudioOutputPatch = makeLabel ("labelAudioOutputPatch", TRANS ("Default First Audio Output"), 16.0f, true);
    selectedAudioOutputLabel = makeLabel ("selectedAudioOutputLabel", {}, 15.0f, false);
    labelDefaultMidiInput = makeLabel ("labelDefaultMidiInput", TRANS ("Default MIDI Input"), 16.0f, true);
    selectedMidiInputLabel = makeLabel ("selectedMidiInputLabel", {}, 15.0f, false);

    // The labels are child components that receive their own clicks, so the page listens to them;
    // the headings and the description are left out and open nothing.
    for (auto* label : { selectedAudioInputLabel.get(), selectedAudioOutputLabel.get(), selectedMidiInputLabel.get() })
        label->addMouseListener (this, false);

    // setSize calls resized(), which dereferences all the labels, so it has to come after they are
    // made.
    setSize (600, 400);
    updateLabels();
}

DefaultPatchOptions::~DefaultPatchOptions()
{
    // The labels are still alive here, as members are destroyed only after this body has run.
    for (auto* label : { selectedAudioInputLabel.get(), selectedAudioOutputLabel.get(), selectedMidiInputLabel.get() })
        label->removeMouseListener (this);
}

// The returned pointer is the label's owner; addAndMakeVisible only makes it a child of the page.
std::unique_ptr<juce::Label> DefaultPatchOptions::makeLabel (const juce::String& name, const juce::String& text,
                                                             float height, bool bold)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (OrvelleLookAndFeel::makeFont (height, bold));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false, false);
    addAndMakeVisible (*label);
    return label;
}

juce::String DefaultPatchOptions::settingsKey (Choice choice)
{
    switch (choice)
    {
        case Choice::audioInput:    return IDs::defaultInputPatchCh;
        case Choice::audioOutput:   return IDs::defaultOutputPatchCh;
        case Choice::midiInput:     break;
    }

    return IDs::defaultMidiPatchCh;
}

juce::Label& DefaultPatchOptions::getChoiceLabel (Choice choice) const
{
    switch (choice)
    {
        case Choice::audioInput:    return *selectedAudioInputLabel;
        case Choice::audioOutput:   return *selectedAudioOutputLabel;
        case Choice::midiInput:     break;
    }

    return *selectedMidiInputLabel;
}

void DefaultPatchOptions::updateLabels()
{
    auto& settings = AppSettings::get();
    auto* core = dataModule.getAudioCore();

    // Turns a stored channel into its text. -1 is tested first, so it never counts as out of
    // range. With 2 active channels, 0 and 1 give the router's label, while 2 gives "Unknown", as
    // does any stored channel when there is no audio core.
    const auto channelText = [&] (Choice choice, int numActive)
    {
        const auto v = settings.getIntValue (settingsKey (choice), -1);

        if (v == -1)
            return TRANS ("Not Connected");

        if (core == nullptr || v < 0 || v >= numActive)
            return TRANS ("Unknown");

        // The names the device nodes give their channels: the user labels.
        return choice == Choice::audioInput ? core->getRouter().getInputChannelLabel (v)
                                            : core->getRouter().getOutputChannelLabel (v);
    };

    selectedAudioInputLabel->setText (channelText (Choice::audioInput, core != nullptr ? core->getNumActiveInputChannels() : 0),
                                      juce::dontSendNotification);
    selectedAudioOutputLabel->setText (channelText (Choice::audioOutput, core != nullptr ? core->getNumActiveOutputChannels() : 0),
                                       juce::dontSendNotification);

    const auto midi = settings.getIntValue (IDs::defaultMidiPatchCh, -1);
    selectedMidiInputLabel->setText (midi == -1 ? TRANS ("Not Connected") : dataModule.getMidiHandler().getInputDeviceName (midi),
                                     juce::dontSendNotification);
}

// Without an audio core the menu for an audio choice comes back empty; the MIDI menu doesn't
// depend on the core.
juce::PopupMenu DefaultPatchOptions::createMenu (Choice choice) const
{
    juce::PopupMenu menu;

    if (choice == Choice::midiInput)
    {
        dataModule.addMidiInputsToMenu (menu, 0);
    }
    else if (auto* core = dataModule.getAudioCore())
    {
        RoutingMenus menus (core->getRouter());
        menus.fillAudioRoutingMenu (menu, 0, 0,
                                    choice == Choice::audioInput ? RoutingMenus::Side::input : RoutingMenus::Side::output,
                                    RoutingMenus::Offer::hardwareOnly);
    }

    return menu;
}

void DefaultPatchOptions::menuItemChosen (Choice choice, int itemId)
{
    if (itemId != 0)
    {
        // MIDI ids and negative ids are stored unchanged, so an id of -1 reads back as "Not
        // Connected". Only positive audio ids are split, to store the channel alone, which is what
        // updateLabels compares with the active channel count.
        int value = itemId;

        // Hardware items carry the node's place in the graph above the channel.
        if (choice != Choice::midiInput && itemId > 0)
            value = RoutingMenus::splitMenuItemId (itemId).channel;

        AppSettings::get().setValue (settingsKey (choice), value);
    }

    // Also runs after a dismissed menu, so the names shown follow the current devices.
    updateLabels();
}

void DefaultPatchOptions::mouseDown (const juce::MouseEvent& event)
{
    std::optional<Choice> choice;

    if (event.eventComponent == selectedAudioInputLabel.get())        choice = Choice::audioInput;
    else if (event.eventComponent == selectedAudioOutputLabel.get())  choice = Choice::audioOutput;
    else if (event.eventComponent == selectedMidiInputLabel.get())    choice = Choice::midiInput;

    // Clicks on the page's own background arrive here too and match no label.
    if (! choice)
        return;

    // The menu's answer comes after this method has returned, and the page may have been deleted
    // by then. The safe pointer turns null in that case and the result is dropped; the choice is
    // captured by value because the local is gone too.
    juce::Component::SafePointer<DefaultPatchOptions> self (this);
    const auto chosenChoice = *choice;

    createMenu (chosenChoice).showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                                             [self, chosenChoice] (int result)
                                             {
                                                 if (self != nullptr)
                                                     self->menuItemChosen (chosenChoice, result);
                                             });
}

void DefaultPatchOptions::resized()
{
    // Each choice sits directly below its heading: a heading at 40 with height 24 puts its choice
    // at 64. Moving one means moving the other.
    const auto w = getWidth();
    descriptionLabel->setBounds (5, 5, w, 25);
    labelAudioInputPatch->setBounds (5, 40, w, 24);
    selectedAudioInputLabel->setBounds (5, 64, w, 24);
    labelAudioOutputPatch->setBounds (5, 93, w, 24);
    selectedAudioOutputLabel->setBounds (5, 117, w, 24);
    labelDefaultMidiInput->setBounds (5, 153, w, 24);
    selectedMidiInputLabel->setBounds (5, 177, w, 24);
}
