/*
 * Edits a chain settings record through the dialog's controls. The constructor copies the record's
 * bus lists into two working arrays, sets the controls up and fills them from the record. From
 * then on the name, bus and colour callbacks write to the record straight away, so these values
 * need no separate save step. The values of the multi-chain selector are the exception:
 * copySelectorToRecord() reads them together when OK is clicked. The colour picker lives in a
 * call-out box of its own and reports back through change messages.
 */
#include "views/ChainSettingsComp.h"
#include "ui/ShowThroughBoxes.h"

#include "ui/OrvelleLookAndFeel.h"

namespace
{
    void setUpLabel (juce::Label& label, const juce::String& name, const juce::String& text, float height, bool bold)
    {
        label.setName (name);
        label.setText (juce::translate (text), juce::dontSendNotification);
        label.setFont (OrvelleLookAndFeel::makeFont (height, bold));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
    }

    void setUpBusCombo (juce::ComboBox& combo, const juce::String& name)
    {
        combo.setName (name);
        combo.setEditableText (false);
        combo.setJustificationType (juce::Justification::centredLeft);
        combo.setTextWhenNothingSelected (juce::translate ("Mono"));
        combo.setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
        combo.setTooltip (juce::translate ("Set the number of inputs and outputs for this chain"));

        const char* items[] = { "Mono", "Stereo", "3 Ch", "4 Ch", "5 Ch", "6 Ch (5.1)", "7 Ch", "8 Ch" };

        // The item id is the channel count, because id 0 means "nothing selected" in a
        // juce::ComboBox. "6 Ch (5.1)" sits at index 5 and gets id 6, which comboBoxChanged() then
        // uses as the number of channels.
        for (int i = 0; i < 8; ++i)
            combo.addItem (juce::translate (items[i]), i + 1);
    }

    // A bus that does not exist counts as 0 channels, so callers may ask for bus 0 of an empty
    // list.
    int channelsOf (const juce::Array<juce::AudioChannelSet>& buses, int bus)
    {
        return juce::isPositiveAndBelow (bus, buses.size()) ? buses.getReference (bus).size() : 0;
    }

    // Counts from 1 to 8 are their own item id, so 2 selects "Stereo". A count of 0 or 12 gives 0,
    // which leaves the combo without a selected item.
    int comboIdFor (int numChannels)
    {
        return juce::isPositiveAndNotGreaterThan (numChannels, 8) ? numChannels : 0;
    }
}

ChainSettingsComp::ChainSettingsComp (ChainSettingsValues* record, DataModule* dataModule, bool addMode)
    : settings (record),
      multiChainSelector (dataModule)
{
    jassert (settings != nullptr);
    // The bus callbacks edit these copies and then write both lists back whole through
    // copyBusesToRecord(), so the copies must hold the record's buses before a control can report
    // a change.
    inputBuses = settings->layout.inputBuses;
    outputBuses = settings->layout.outputBuses;

    nameEditor.setName ("nameEditor");
    nameEditor.setMultiLine (false);
    nameEditor.setTooltip (juce::translate ("The name of this chain (e.g. \"Drums\")"));
    addAndMakeVisible (nameEditor);

    setUpLabel (labelName, "labelName", "Chain Name:", 15.0f, true);
    addAndMakeVisible (labelName);

    setUpBusCombo (comboMainInput, "comboMainInput");
    comboMainInput.addListener (this);
    addAndMakeVisible (comboMainInput);

    setUpLabel (labelCfg, "labelCfg", "I/O Configuration:", 15.0f, true);
    addAndMakeVisible (labelCfg);

    okCancelButtons.setName ("okCancelButtons");
    addAndMakeVisible (okCancelButtons);

    colorArea.setName ("colorArea");
    addAndMakeVisible (colorArea);

    setUpLabel (labelColor, "labelColor", "Chain Color:", 15.0f, true);
    addAndMakeVisible (labelColor);

    addAndMakeVisible (multiChainSelector);

    setUpLabel (lblInputs, "lblInputs", "Inputs:", 13.0f, false);
    addAndMakeVisible (lblInputs);
    setUpLabel (lblOutputs, "lblInputs", "Outputs:", 13.0f, false);
    addAndMakeVisible (lblOutputs);
    setUpLabel (lblMainBus, "lblMainBus", "Main Bus:", 15.0f, true);
    addAndMakeVisible (lblMainBus);

    setUpBusCombo (comboMainOutput, "comboMainOutput");
    comboMainOutput.addListener (this);
    addAndMakeVisible (comboMainOutput);

    mainBusLink.setName ("mainBusLink");
    mainBusLink.setButtonText (juce::translate ("Link"));
    mainBusLink.setToggleState (true, juce::dontSendNotification);
    mainBusLink.addListener (this);
    addAndMakeVisible (mainBusLink);

    sideChainSilder.setName ("sideChainSilder");
    sideChainSilder.setSliderStyle (juce::Slider::IncDecButtons);
    sideChainSilder.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 30, 20);
    sideChainSilder.setRange (0.0, 8.0, 1.0);
    sideChainSilder.setTooltip (juce::translate ("Number of channels in the side chain bus. 0 = no side chain"));
    sideChainSilder.addListener (this);
    addAndMakeVisible (sideChainSilder);

    setUpLabel (lblSideChain, "lblSideChain", "Side Chain Input:", 15.0f, true);
    addAndMakeVisible (lblSideChain);

    okCancelButtons.addChangeListener (this);
    // The add-chain values go into the record inside the OK click itself, before the
    // modal loop that runs the dialog can return.
    okCancelButtons.getOkButton().addListener (this);
    // This visibility doubles as the add-mode flag: copySelectorToRecord() tests it and leaves the
    // record's patch fields alone while the selector is hidden.
    multiChainSelector.setVisible (addMode);
    nameEditor.addListener (this);
    // The colour area is a plain component without a click callback, so its presses reach
    // mouseDown() through this mouse listener.
    colorArea.addMouseListener (this, false);

    // The listeners are already attached here, which is harmless because the controls are filled
    // without notifications. The size comes last, since it triggers resized(), which places the
    // controls.
    updateFromSettings();
    setSize (400, 430);
}

// The delegated constructor works on the raw pointer before this body takes ownership. Moving the
// unique_ptr does not move the record itself, so settings stays valid for as long as ownSettings
// holds it.
ChainSettingsComp::ChainSettingsComp (std::unique_ptr<ChainSettingsValues> ownRecord, DataModule* dataModule, bool addMode)
    : ChainSettingsComp (ownRecord.get(), dataModule, addMode)
{
    ownSettings = std::move (ownRecord);
}

ChainSettingsComp::~ChainSettingsComp()
{
    okCancelButtons.removeChangeListener (this);
    okCancelButtons.getOkButton().removeListener (this);
    colorArea.removeMouseListener (this);
    nameEditor.removeListener (this);

    // A picker still open must not tell a dialog that is gone.
    if (auto* picker = colourPicker.getComponent())
    {
        // Unregistering comes before dismiss(), because the call-out box closes through a posted
        // message and the picker can therefore outlive this destructor.
        picker->removeChangeListener (this);

        if (auto* box = picker->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    }
}

// Every control is set without a notification, so showing the record does not write back into it.
// The side chain is input bus 1 and shows as 0 when the record has fewer than two input buses.
void ChainSettingsComp::updateFromSettings()
{
    nameEditor.setText (settings->name, false);
    comboMainInput.setSelectedId (comboIdFor (channelsOf (settings->layout.inputBuses, 0)), juce::dontSendNotification);
    comboMainOutput.setSelectedId (comboIdFor (channelsOf (settings->layout.outputBuses, 0)), juce::dontSendNotification);
    sideChainSilder.setValue (settings->layout.inputBuses.size() >= 2 ? channelsOf (settings->layout.inputBuses, 1) : 0,
                              juce::dontSendNotification);
    repaint();
}

void ChainSettingsComp::copyBusesToRecord()
{
    settings->layout.inputBuses = inputBuses;
    settings->layout.outputBuses = outputBuses;
}

void ChainSettingsComp::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &nameEditor)
        settings->name = nameEditor.getText();
}

void ChainSettingsComp::comboBoxChanged (juce::ComboBox* combo)
{
    const auto n = combo->getSelectedId();

    // Id 0 means no item is selected; it must not replace a bus with an empty channel set.
    if (n < 1 || n > 8)
        return;

    const auto set = juce::AudioChannelSet::canonicalChannelSet (n);

    if (combo == &comboMainInput)
    {
        if (! inputBuses.isEmpty())
            inputBuses.remove (0);

        // The main bus is always index 0. Removing the old one and inserting the new one at the
        // same place keeps a side chain at index 1: stereo plus mono becomes 4 channels plus mono
        // when "4 Ch" is chosen.
        inputBuses.insert (0, set);
        copyBusesToRecord();

        // The link works from input to output only. Choosing "Stereo" as input selects id 2 in the
        // output combo, and its asynchronous notification calls this method again to write the
        // output bus. If the output already shows that id, no second call follows.
        if (mainBusLink.getToggleState())
            comboMainOutput.setSelectedId (n, juce::sendNotificationAsync);
    }
    else if (combo == &comboMainOutput)
    {
        if (! outputBuses.isEmpty())
            outputBuses.remove (0);

        outputBuses.insert (0, set);
        copyBusesToRecord();
    }
}

void ChainSettingsComp::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &sideChainSilder)
        return;

    const auto v = juce::jlimit (0, 8, juce::roundToInt (sideChainSilder.getValue()));

    if (v != 0)
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (v);

        // An existing side chain is replaced, otherwise it is appended behind the main bus. With a
        // stereo main bus alone, a slider value of 1 turns the list into stereo, mono; going back
        // to 0 removes index 1 again.
        if (inputBuses.size() >= 2)
            inputBuses.set (1, set);
        else if (inputBuses.size() == 1)
            inputBuses.add (set);
        // Without a main bus there is nothing for a side chain to follow.
    }
    else if (inputBuses.size() >= 2)
    {
        inputBuses.remove (1);
    }

    copyBusesToRecord();
}

void ChainSettingsComp::buttonClicked (juce::Button* button)
{
    if (button == &okCancelButtons.getOkButton())
        copySelectorToRecord();
}

// Runs synchronously from the OK click and once more from the change message. That is fine because
// it only assigns values read from the selector and accumulates nothing.
void ChainSettingsComp::copySelectorToRecord()
{
    if (! multiChainSelector.isVisible())
        return;

    settings->inputNodeId = multiChainSelector.getFirstInputNode();
    settings->firstInputChannel = multiChainSelector.getFirstInputChannel();
    settings->outputNodeId = multiChainSelector.getFirstOutputNode();
    settings->firstOutputChannel = multiChainSelector.getFirstOutputChannel();
    settings->chainCount = multiChainSelector.getNumChains();
    settings->adcGroup = multiChainSelector.getGroup();

    if (multiChainSelector.isTimeAlignOn())
        settings->delayMode = 1;
}

void ChainSettingsComp::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == &colorArea)
        showColourPicker();
}

juce::ColourSelector* ChainSettingsComp::showColourPicker()
{
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showSliders, 4);
    selector->setName ("colourSelector");
    selector->setSize (300, 300);
    // The picker starts on white whatever the chain's colour is. Nothing is sent for this, so the
    // record keeps its colour until the picker reports a change.
    selector->setCurrentColour (juce::Colours::white, juce::dontSendNotification);
    selector->addChangeListener (this);
    // The pointer is taken before the move below hands the selector over. colourPicker is a
    // SafePointer and turns null once the selector is deleted, which is what the destructor relies
    // on.
    auto* raw = selector.get();
    colourPicker = raw;

    ShowThroughBoxes::launchCallOut (std::move (selector), colorArea.getScreenBounds(), nullptr);
    return raw;
}

void ChainSettingsComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &okCancelButtons)
    {
        // Already done inside the click; a second copy writes the same values.
        copySelectorToRecord();
        return;
    }

    if (auto* selector = dynamic_cast<juce::ColourSelector*> (source))
    {
        // The alpha is forced to opaque before storing: a picked 0x80336699 is kept as 0xff336699.
        // The repaint then shows the new colour in the swatch.
        settings->colour = selector->getCurrentColour().withAlpha ((juce::uint8) 0xff).getARGB();
        repaint();
    }
}

void ChainSettingsComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3b3b3b));
    g.setColour (juce::Colour (0xff585c68));
    g.fillRect (2, 55, getWidth() - 4, 171);
    g.setColour (juce::Colour (0x29000000));
    g.fillPath (tabPath);
    g.setColour (juce::Colour (settings->colour));
    // The swatch is painted by the dialog itself, beneath colorArea, which draws nothing of its
    // own. It covers x 210 to 310 of the clickable area, which reaches to 372.
    g.fillRect (getSwatchArea());
}

void ChainSettingsComp::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    nameEditor.setBounds (3, 24, juce::roundToInt (0.4925 * w), 24);
    labelName.setBounds (0, 3, 150, 20);
    comboMainInput.setBounds (4, 119, 141, 24);
    labelCfg.setBounds (2, 59, 150, 20);
    okCancelButtons.setBounds (w - 214, h - 30, 210, 24);
    colorArea.setBounds (210, 24, 162, 24);
    labelColor.setBounds (205, 3, 150, 20);
    // The selector and the OK/Cancel row hang from the bottom edge, most other controls from the
    // top. At height 430 the selector spans y 266 to 394 and the buttons start at 400.
    multiChainSelector.setBounds (1, h - 164, w - 2, 128);
    lblInputs.setBounds (1, 102, 167, 18);
    lblOutputs.setBounds (215, 102, 167, 18);
    lblMainBus.setBounds (1, 79, 150, 24);
    comboMainOutput.setBounds (219, 119, 142, 24);
    mainBusLink.setBounds (158, 121, 52, 24);
    sideChainSilder.setBounds (4, 187, 144, 24);
    lblSideChain.setBounds (1, 166, 150, 24);

    // Without clearing, each resize would add another outline to the path. The coordinates are
    // fixed and fit the width of 400 set in the constructor.
    tabPath.clear();
    tabPath.startNewSubPath (2.0f, 82.0f);
    tabPath.lineTo (115.0f, 82.0f);
    tabPath.quadraticTo (119.0f, 95.0f, 138.0f, 98.0f);
    tabPath.lineTo (399.0f, 97.0f);
    tabPath.lineTo (399.0f, 148.0f);
    tabPath.lineTo (2.0f, 148.0f);
    tabPath.closeSubPath();
}
