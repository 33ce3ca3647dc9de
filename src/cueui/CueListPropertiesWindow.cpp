/*
 * Builds the settings controls, fills them once from the cue list and the cue-list manager, and
 * writes each edit straight back from the listener callbacks. Name, number, trigger device and the
 * armed-only switch go to the list; the MIDI Show Control id and its switch go to the manager. The
 * trigger device is picked from a menu that a click on the device label opens, and the answer
 * comes back later through applyDeviceChoice. The list is held weakly and looked up again in each
 * callback that writes.
 */
#include "cueui/CueListPropertiesWindow.h"

#include "ui/WidgetPrompts.h"

#include "app/DataModule.h"
#include "cues/CueListManager.h"
#include "engine/AudioCore.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDeviceList.h"
#include "ui/OrvelleLookAndFeel.h"

namespace
{
    // Gives a left-aligned label that the user cannot edit, not yet added to a parent; the caller
    // owns it.
    std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text, float fontHeight,
                                            const juce::String& tooltip = {})
    {
        auto label = std::make_unique<juce::Label> (name, text);
        label->setFont (OrvelleLookAndFeel::makeFont (fontHeight));
        label->setJustificationType (juce::Justification::centredLeft);
        label->setEditable (false, false, false);
        label->setTooltip (tooltip);
        return label;
    }

    // Gives a single-line field in which Return adds no line break. Its edits are stored as they
    // are typed, through textEditorTextChanged, so no key is needed to confirm them.
    std::unique_ptr<juce::TextEditor> makeField (const juce::String& name, const juce::String& tooltip = {})
    {
        auto field = std::make_unique<juce::TextEditor> (name);
        field->setMultiLine (false);
        field->setReturnKeyStartsNewLine (false);
        field->setReadOnly (false);
        field->setCaretVisible (true);
        field->setPopupMenuEnabled (true);
        field->setTooltip (tooltip);
        return field;
    }

    // Null when there is no data module or it has no audio core, so the callers test one pointer
    // instead of two. They fetch it anew for each use and do not store it.
    MidiHandler* midiHandlerOf (DataModule* dataModule)
    {
        auto* core = dataModule != nullptr ? dataModule->getAudioCore() : nullptr;
        return core != nullptr ? &core->getMidiHandler() : nullptr;
    }
}

CueListPropertiesWindow::CueListPropertiesWindow (CueList* cueList, DataModule* dm)
    : list (cueList), dataModule (dm)
{
    nameEditor = makeField ("nameEditor");
    addAndMakeVisible (*nameEditor);

    nameLabel = makeLabel ("new label", TRANS ("List Name:"), 18.0f);
    addAndMakeVisible (*nameLabel);

    deviceHeading = makeLabel ("midiDeviceLabel", TRANS ("Midi Input Device:"), 18.0f,
                               TRANS ("The Midi Device used to trigger cues in this cue list. The same device is used for Midi Show Control"));
    addAndMakeVisible (*deviceHeading);

    deviceName = makeLabel ("lblDeviceName", TRANS ("No Device Selected"), 15.0f,
                            TRANS ("The Midi Device used to trigger cues in this cue list"));
    deviceName->setColour (juce::Label::backgroundColourId, juce::Colour (0x0dffffff));
    addAndMakeVisible (*deviceName);

    deviceNote = makeLabel ("labelDeivceDescription", TRANS ("Device used by Triggers and MIDI Show Control"), 11.0f);
    addAndMakeVisible (*deviceNote);

    mscIdSlider = std::make_unique<juce::Slider> ("sliderMSCid");
    mscIdSlider->setSliderStyle (juce::Slider::IncDecButtons);
    mscIdSlider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 35, 25);
    // Whole numbers in the range of a 7-bit MIDI data byte. The step of 1 is why
    // sliderValueChanged can cast the value to int without losing anything.
    mscIdSlider->setRange (0.0, 127.0, 1.0);
    addAndMakeVisible (*mscIdSlider);

    mscIdLabel = makeLabel ("MSCidLabel", TRANS ("Show Control ID:"), 15.0f);
    addAndMakeVisible (*mscIdLabel);

    mscEnableButton = std::make_unique<juce::ToggleButton> (TRANS ("Enable Midi Show Control"));
    mscEnableButton->setName ("mscEnableButton");
    addAndMakeVisible (*mscEnableButton);

    mscHeading = makeLabel ("mscSettingsLabel", TRANS ("Midi Show Control: (Global)"), 18.0f);
    addAndMakeVisible (*mscHeading);

    numberLabel = makeLabel ("lblListNumber", TRANS ("List Number:"), 18.0f);
    addAndMakeVisible (*numberLabel);

    armedOnlyToggle = std::make_unique<juce::ToggleButton> (TRANS ("Only Trigg On Midi When Armed"));
    armedOnlyToggle->setName ("toggleMidiArm");
    addAndMakeVisible (*armedOnlyToggle);

    numberEditor = makeField ("numberEditor", TRANS ("Cue list number is used by Midi Show Control"));
    addAndMakeVisible (*numberEditor);

    nameEditor->addListener (this);
    numberEditor->addListener (this);
    mscIdSlider->addListener (this);
    mscEnableButton->addListener (this);
    armedOnlyToggle->addListener (this);
    // The label has no click callback of its own for this window, so its mouse events are sent to
    // mouseDown; true includes components nested in the label.
    deviceName->addMouseListener (this, true);

    // The listeners are registered by now, so the values are set without notification. Otherwise
    // filling the form would count as an edit and write the display name back as the list's name.
    if (auto* l = list.get())
    {
        nameEditor->setText (l->getDisplayName(), juce::dontSendNotification);
        numberEditor->setText (l->getListNumber(), juce::dontSendNotification);
        armedOnlyToggle->setToggleState (l->isArmedMidiOnly(), juce::dontSendNotification);
    }

    // Without a list or a MIDI handler the label keeps the "No Device Selected" it was built with.
    refreshDeviceName();

    // These two belong to the manager and not to the list, so they are read even when there is no
    // list.
    if (auto* manager = dataModule != nullptr ? dataModule->getCueListManager() : nullptr)
    {
        mscIdSlider->setValue (manager->getMidiShowControlId(), juce::dontSendNotification);
        mscEnableButton->setToggleState (manager->isMidiShowControlOn(), juce::dontSendNotification);
    }

    // Comes last because it calls resized(), which places every control and would meet null
    // pointers if one were not made yet.
    setSize (250, 330);
}

CueListPropertiesWindow::~CueListPropertiesWindow()
{
    deviceName->removeMouseListener (this);
}

void CueListPropertiesWindow::refreshDeviceName()
{
    auto* l = list.get();
    auto* midi = midiHandlerOf (dataModule);

    // Looks the name up by the stored id; if the list or the handler is missing, the text stays as
    // it was.
    if (l != nullptr && midi != nullptr)
        deviceName->setText (midi->getInputDeviceName (l->getMidiTriggerDeviceId()), juce::dontSendNotification);
}

juce::PopupMenu CueListPropertiesWindow::createDeviceMenu() const
{
    juce::PopupMenu menu;
    // A popup menu answers 0 when it is dismissed, so "Not Connected" needs an id of its own, -1.
    // The other entries use the device id itself as their result.
    menu.addItem (notConnectedItem, TRANS ("Not Connected"));

    // A device with id 0 is left out because choosing it could not be told from dismissing the
    // menu. Disabled and unnamed devices are left out as well.
    if (auto* midi = midiHandlerOf (dataModule))
        for (auto* device : midi->getInputDeviceList().getDevices())
            if (device != nullptr && device->isEnabled() && device->getId() != 0 && device->getName().isNotEmpty())
                menu.addItem ((int) device->getId(), device->getName());

    return menu;
}

void CueListPropertiesWindow::applyDeviceChoice (int menuResult)
{
    auto* l = list.get();

    // The menu was dismissed, or the list went away while it was open: the stored device stays.
    if (menuResult == 0 || l == nullptr)
        return;

    // "Not Connected" is stored as device id 0, so a result of -1 becomes 0 while a result of 5 is
    // stored as 5.
    l->setMidiTriggerDevice (menuResult == notConnectedItem ? 0 : menuResult);
    // Reads the id back from the list, so the label shows what was stored and not what was
    // clicked.
    refreshDeviceName();
}

void CueListPropertiesWindow::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on the window's own background arrive here too and must not open the menu.
    if (e.eventComponent != deviceName.get())
        return;

    // The menu shows without waiting: the window (its call-out closed) or its list may
    // be gone by the answer.
    WidgetPrompts::get().showMenuAsync (createDeviceMenu(), juce::PopupMenu::Options().withTargetComponent (deviceName.get()),
                                        [safeThis = juce::Component::SafePointer<CueListPropertiesWindow> (this)] (int id)
                                        {
                                            if (safeThis != nullptr)
                                                safeThis->applyDeviceChoice (id);
                                        });
}

void CueListPropertiesWindow::paint (juce::Graphics& g)
{
    // Two tinted bands group the controls: y 0 to 103 lies behind name and number, y 177 to 256
    // behind MIDI Show Control. The numbers are fixed, so they have to be changed together with
    // the rows in resized().
    g.setColour (juce::Colour (0xc151565b));
    g.fillRect (0, 0, getWidth(), 103);
    g.fillRect (0, 177, getWidth(), 256 - 177);
}

void CueListPropertiesWindow::resized()
{
    const int w = getWidth();

    nameLabel->setBounds (0, 2, w, 24);
    nameEditor->setBounds (5, 26, w - 10, 24);
    numberLabel->setBounds (0, 50, w, 24);
    numberEditor->setBounds (5, 73, juce::roundToInt (w / 2.0), 24);
    deviceHeading->setBounds (0, 111, w, 24);
    deviceNote->setBounds (0, 130, w, 15);
    deviceName->setBounds (0, 145, w, 25);
    mscHeading->setBounds (0, 178, w, 24);
    mscEnableButton->setBounds (0, 202, w - 2, 24);
    mscIdLabel->setBounds (2, 226, 120, 25);
    // At a width of 250 the slider covers x 148 to 245, clear of its label, which ends at 122.
    mscIdSlider->setBounds (w - 102, 226, 97, 24);
    armedOnlyToggle->setBounds (0, 267, w - 2, 24);
}

void CueListPropertiesWindow::textEditorTextChanged (juce::TextEditor& editor)
{
    // Runs on each change of the text, so the list is given half-typed names too, and an empty
    // text when the field is cleared.
    auto* l = list.get();

    if (l == nullptr)
        return;

    if (&editor == nameEditor.get())
        l->setName (editor.getText());
    else if (&editor == numberEditor.get())
        l->setListNumber (editor.getText());
}

void CueListPropertiesWindow::sliderValueChanged (juce::Slider* slider)
{
    // A list that is gone blocks this as well, although the id goes to the manager.
    if (slider != mscIdSlider.get() || list.get() == nullptr)
        return;

    if (auto* manager = dataModule != nullptr ? dataModule->getCueListManager() : nullptr)
        manager->setMidiShowControlId ((int) slider->getValue());
}

void CueListPropertiesWindow::buttonClicked (juce::Button* button)
{
    auto* l = list.get();

    if (l == nullptr)
        return;

    if (button == mscEnableButton.get())
    {
        // A ToggleButton flips before it tells its listeners, so its state is already the new one.
        if (auto* manager = dataModule != nullptr ? dataModule->getCueListManager() : nullptr)
            manager->setMidiShowControlEnabled (mscEnableButton->getToggleState());
    }
    else if (button == armedOnlyToggle.get())
    {
        l->setArmedMidiOnly (! l->isArmedMidiOnly());
    }
}
