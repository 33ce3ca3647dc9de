/*
 * Edits what a MIDI send cue sends and where it goes. The cue holds the state: the handlers write
 * a chosen format, target, hex text or learned message into it, and updateFromCue() reads it back
 * into the widgets. The message editor is the exception, as it works on the cue's message through
 * a pointer. Both the target menu and the learn answer later, so their callbacks look the cue up
 * again before writing. Learning has to stop before the page is destroyed.
 */
#include "cueui/MidiSendCueEditor.h"

#include "app/DataModule.h"
#include "cues/MidiSendCue.h"
#include "cueui/CueMidiTriggerEditor.h"
#include "engine/AudioCore.h"
#include "engine/MidiHandler.h"
#include "engine/MidiOutputDeviceList.h"
#include "engine/PatchContainer.h"
#include "engine/Router.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/RoutingMenus.h"
#include "ui/ThemeColours.h"
#include "ui/WidgetPrompts.h"

namespace
{
    // An empty message gives 0, which is no status byte as those have the top bit set, so
    // isStandardMessage() sends it to the raw format.
    int statusOf (const juce::MidiMessage& m)
    {
        return m.getRawDataSize() > 0 ? m.getRawData()[0] : 0;
    }

    /** Note off, note on, controller and program change are edited as a standard
        message; everything else as raw bytes. */
    bool isStandardMessage (const juce::MidiMessage& m)
    {
        const int status = statusOf (m);
        // The range takes in note off and note on for all 16 channels. For the other two the mask
        // drops the channel: 0xB3 becomes 0xB0 and counts as a controller, while a pitch bend,
        // 0xE0, fails every test and stays raw.
        return (status >= 0x80 && status <= 0x9F) || (status & 0xF0) == 0xB0 || (status & 0xF0) == 0xC0;
    }

    void styleLabel (juce::Label& label, float fontHeight)
    {
        // The label's initial text serves as the translation key, so this must run before any
        // other text is set.
        label.setText (TRANS (label.getText()), juce::dontSendNotification);
        label.setFont (OrvelleLookAndFeel::makeFont (fontHeight));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
        label.setColour (juce::Label::textColourId, ThemeColours::text);
    }
}

MidiSendCueEditor::MidiSendCueEditor (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    styleLabel (rawDataLabel, 15.0f);
    styleLabel (outputTitleLabel, 16.0f);
    styleLabel (deviceLabel, 15.0f);
    styleLabel (formatTitleLabel, 16.0f);

    rawDataEditor.setTooltip (TRANS ("Enter raw midi data in hexadecimals (ex. F7 02 08 7F) This way you can send any type of data you want"));
    rawDataEditor.setMultiLine (true);
    // Return then reaches textEditorReturnKeyPressed() and commits the bytes instead of adding a
    // line.
    rawDataEditor.setReturnKeyStartsNewLine (false);
    rawDataEditor.setReadOnly (false);
    rawDataEditor.setScrollbarsShown (true);
    rawDataEditor.setCaretVisible (true);
    rawDataEditor.setPopupMenuEnabled (true);

    learnButton.setButtonText (TRANS ("Learn"));

    // Item order must follow the cue's format values, because the item index, 0 to 2, is stored
    // and read as the format. The ids start at 1 since a ComboBox keeps 0 for no selection.
    formatCombo.addItem (TRANS ("Standard Midi Message"), 1);
    formatCombo.addItem (TRANS ("Raw Midi Data (Sysex)"), 2);
    formatCombo.addItem (TRANS ("Instrument Patch/Bank Change"), 3);
    formatCombo.setEditableText (false);
    formatCombo.setJustificationType (juce::Justification::centredLeft);
    formatCombo.setTextWhenNothingSelected (TRANS ("Standard Midi Message"));
    formatCombo.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));

    for (auto* c : std::initializer_list<juce::Component*> { &messageEditor, &rawDataLabel, &rawDataEditor, &outputTitleLabel,
                                                             &deviceLabel, &learnButton, &formatCombo, &formatTitleLabel,
                                                             &patchBankEditor })
        addAndMakeVisible (c);

    rawDataEditor.addListener (this);
    deviceLabel.addMouseListener (this, false);
    learnButton.addListener (this);
    formatCombo.addListener (this);

    setSize (600, 400);
    updateFromCue();
}

MidiSendCueEditor::~MidiSendCueEditor()
{
    // acceptsMessage() is ours: no input thread may be in it once we go.
    stopLearning();

    rawDataEditor.removeListener (this);
    deviceLabel.removeMouseListener (this);
    learnButton.removeListener (this);
    formatCombo.removeListener (this);
    // The message editor lets go of the cue's message here, ahead of its own destruction.
    messageEditor.setMessage (nullptr);
}

MidiSendCue* MidiSendCueEditor::getSendCue() const
{
    return dynamic_cast<MidiSendCue*> (cue.get());
}

//==============================================================================
void MidiSendCueEditor::updateFromCue()
{
    auto* c = getSendCue();

    if (c == nullptr)
    {
        // Drops the pointer into the message of a cue that can no longer be reached.
        messageEditor.setMessage (nullptr);
        return;
    }

    const int format = c->getMessageFormat();

    // A format outside 0 to 2 leaves the combo as it is, and showFormat() likewise leaves the
    // visible editor alone.
    if (juce::isPositiveAndBelow (format, 3))
        formatCombo.setSelectedItemIndex (format, juce::dontSendNotification);

    // The message editor writes into the cue's message in place: it asks first whether
    // the cue is still there.
    juce::WeakReference<Cue> owner (c);
    messageEditor.setMessage (&c->getMidiData(), [owner] { return owner.get() != nullptr; });

    showFormat (format, *c);
    deviceLabel.setText (getTargetName (*c), juce::dontSendNotification);
}

// The editors share the right side of the page, so each case sets the visibility of all of them,
// whichever was showing before.
void MidiSendCueEditor::showFormat (int format, MidiSendCue& sendCue)
{
    switch (format)
    {
        case MidiSendCue::standardMessage:
            messageEditor.setVisible (true);
            rawDataLabel.setVisible (false);
            rawDataEditor.setVisible (false);
            patchBankEditor.setVisible (false);
            break;

        case MidiSendCue::rawData:
            messageEditor.setVisible (false);
            rawDataLabel.setVisible (true);
            rawDataEditor.setVisible (true);
            // Passing false fills in the text without sending a text-change message.
            rawDataEditor.setText (sendCue.getMidiDataAsHex(), false);
            patchBankEditor.setVisible (false);
            break;

        case MidiSendCue::patchAndBankChange:
            messageEditor.setVisible (false);
            rawDataLabel.setVisible (false);
            rawDataEditor.setVisible (false);
            patchBankEditor.setVisible (true);
            patchBankEditor.setCue (&sendCue);
            break;

        default:
            break;
    }
}

juce::String MidiSendCueEditor::getTargetName (const MidiSendCue& sendCue) const
{
    // 0 is how applyOutputChoice() stores "Not Connected", so it is told apart from an id that
    // finds no node.
    if (sendCue.getOutputId() == 0)
        return TRANS ("No Device Selected");

    // The cue stores only an id, so the name is looked up anew on each call; a node that has left
    // the router ends in "Device Not Found".
    if (dataModule != nullptr && dataModule->getAudioCore() != nullptr)
        if (auto* node = dataModule->getAudioCore()->getRouter().getNodeForId ((juce::uint32) sendCue.getOutputId()))
            if (auto* processor = node->getProcessor())
                return processor->getName();

    return TRANS ("Device Not Found");
}

//==============================================================================
juce::PopupMenu MidiSendCueEditor::createOutputMenu() const
{
    juce::PopupMenu menu;
    // A PopupMenu answers 0 when dismissed, so this item needs an id of its own.
    menu.addItem (notConnectedId, TRANS ("Not Connected"), true, false);

    if (dataModule == nullptr || dataModule->getAudioCore() == nullptr)
        return menu;

    for (auto* device : dataModule->getMidiHandler().getOutputDeviceList().getDevices())
        if (device != nullptr && device->isEnabled())
            menu.addItem (RoutingMenus::midiMenuItemId (device->getId()), device->getLabel(), true, false);

    // Every processor that takes MIDI; the empty patch ticks none of them.
    const PatchContainer nothingConnected;
    RoutingMenus (dataModule->getAudioCore()->getRouter())
        .fillMidiRoutingMenu (menu, 0, RoutingMenus::Side::output, &nothingConnected);

    return menu;
}

void MidiSendCueEditor::applyOutputChoice (int itemId)
{
    // The cue may have gone while the menu showed.
    auto* c = getSendCue();

    if (c == nullptr || itemId == 0)
        return;

    // The menu's -1 becomes the cue's 0; any other id is stored as it came.
    c->setOutputId (itemId == notConnectedId ? 0 : itemId);
}

void MidiSendCueEditor::mouseDown (const juce::MouseEvent& e)
{
    // The page also receives its own mouse events here, so clicks beside the label have to be
    // sorted out.
    if (e.eventComponent != &deviceLabel || getSendCue() == nullptr)
        return;

    // The menu shows without waiting: the page or its cue may be gone by the answer.
    WidgetPrompts::get().showMenuAsync (createOutputMenu(), juce::PopupMenu::Options().withTargetComponent (&deviceLabel),
                                        [safeThis = juce::Component::SafePointer<MidiSendCueEditor> (this)] (int itemId)
                                        {
                                            if (safeThis != nullptr)
                                                safeThis->applyOutputChoice (itemId);
                                        });
}

//==============================================================================
void MidiSendCueEditor::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    auto* c = getSendCue();

    // Focus can also leave the field because another format has just hidden it. The format check
    // then keeps the old hex text from overwriting the message.
    if (c == nullptr || &editor != &rawDataEditor || c->getMessageFormat() != MidiSendCue::rawData)
        return;

    c->setMidiDataFromHex (rawDataEditor.getText());
}

void MidiSendCueEditor::textEditorFocusLost (juce::TextEditor& editor)
{
    // Leaving the field commits the text just as Return does, under the same checks.
    textEditorReturnKeyPressed (editor);
}

//==============================================================================
void MidiSendCueEditor::buttonClicked (juce::Button* button)
{
    if (button != &learnButton || getSendCue() == nullptr || dataModule == nullptr)
        return;

    // The button's toggle state tells whether a learn is running, so a second click ends it.
    if (learnButton.getToggleState())
    {
        stopLearning();
        return;
    }

    auto& handler = dataModule->getMidiHandler();
    // The learn is set up before the inputs are connected, so this page is already in place when
    // the first message arrives.
    startLearning (&handler.getLearner(), learnTag, &learnButton);
    handler.connectLearnerToInputs();
}

bool MidiSendCueEditor::acceptsMessage (const juce::MidiMessage& message)
{
    // Decides from the message alone and touches neither cue nor widgets, which belong to the
    // message thread.
    return ! isPassedOverByLearn (message);
}

// The tag is ignored because this page starts learns with a single tag.
void MidiSendCueEditor::messageLearned (juce::MidiMessage message, int)
{
    auto* c = getSendCue();

    if (c == nullptr)
        return;

    // A learned note on, 90 3C 64, opens in the message editor and a sysex starting with F0 as hex
    // text. A program change counts as standard too: learning never selects the patch and bank
    // format.
    c->setMessageFormat (isStandardMessage (message) ? MidiSendCue::standardMessage : MidiSendCue::rawData);
    c->setMidiData (message);
}

void MidiSendCueEditor::comboBoxChanged (juce::ComboBox* combo)
{
    auto* c = getSendCue();

    if (c == nullptr || combo != &formatCombo)
        return;

    // The index is -1 when nothing is selected, which is no format. The matching editor is shown
    // by updateFromCue(), not here.
    const int format = formatCombo.getSelectedItemIndex();

    if (format >= 0)
        c->setMessageFormat (format);
}

//==============================================================================
void MidiSendCueEditor::paint (juce::Graphics& g)
{
    // Black at alpha 0x25, about 15 percent, shades the left column; its controls end by 176 and
    // the editors start at 208.
    g.setColour (juce::Colour (0x25000000));
    g.fillRect (0, 0, 200, getHeight());
}

void MidiSendCueEditor::resized()
{
    formatTitleLabel.setBounds (0, 0, 160, 24);
    formatCombo.setBounds (5, 24, 171, 24);
    outputTitleLabel.setBounds (0, 57, 176, 24);
    deviceLabel.setBounds (0, 78, 152, 24);
    learnButton.setBounds (4, 112, 77, 24);
    messageEditor.setBounds (208, 0, 274, 144);
    rawDataLabel.setBounds (208, 0, 272, 24);
    // Only the hex field follows the page width: at 600 it is 375 wide and ends at 590, 10 short
    // of the edge.
    rawDataEditor.setBounds (215, 24, getWidth() - 225, 88);
    patchBankEditor.setBounds (208, 5, 300, 150);
}
