#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "engine/ChainSettingsValues.h"
#include "ui/OkCancelButtons.h"
#include "views/MultipleChainsSelector.h"

class DataModule;

/** The content of the "Chain Settings" dialog: the chain's name, colour, main input
    and output channel counts (optionally linked) and side-chain input; when it adds
    chains, also the number of chains, their first patch and their time-align group.
    It edits a record its caller owns, at once for every control; the caller applies
    the record after OK and drops it after Cancel. The add-chain values are copied into
    the record inside the OK click, so the record is complete when the modal loop
    returns. Message thread.
*/
class ChainSettingsComp : public juce::Component,
                          public juce::ChangeListener,
                          public juce::TextEditor::Listener,
                          public juce::ComboBox::Listener,
                          public juce::Button::Listener,
                          public juce::Slider::Listener
{
public:
    /** With add mode the dialog offers the add-chain section (which uses the data module). */
    ChainSettingsComp (ChainSettingsValues* settings, DataModule* dataModule, bool addMode);
    /** The same on a record of its own, for a dialog that outlives its caller. */
    ChainSettingsComp (std::unique_ptr<ChainSettingsValues> ownRecord, DataModule* dataModule, bool addMode);
    ~ChainSettingsComp() override;

    /** The record the controls write into. */
    const ChainSettingsValues& getSettings() const noexcept     { return *settings; }

    /** The controls show the record again (without notifications). */
    void updateFromSettings();

    void textEditorTextChanged (juce::TextEditor&) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The colour picker over the swatch (a call-out box that owns it); returns it. */
    juce::ColourSelector* showColourPicker();

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor& getNameEditor() noexcept          { return nameEditor; }
    juce::ComboBox& getInputCombo() noexcept            { return comboMainInput; }
    juce::ComboBox& getOutputCombo() noexcept           { return comboMainOutput; }
    juce::ToggleButton& getLinkButton() noexcept        { return mainBusLink; }
    juce::Slider& getSideChainSlider() noexcept         { return sideChainSilder; }
    OkCancelButtons& getOkCancelButtons() noexcept      { return okCancelButtons; }
    MultipleChainsSelector& getSelector() noexcept      { return multiChainSelector; }
    juce::Component& getColourArea() noexcept           { return colorArea; }

    /** Where the chain's colour is drawn. */
    juce::Rectangle<int> getSwatchArea() const          { return { labelColor.getX() + 5, 24, 100, 24 }; }

private:
    void copyBusesToRecord();
    void copySelectorToRecord();

    ChainSettingsValues* settings;
    std::unique_ptr<ChainSettingsValues> ownSettings;
    juce::Array<juce::AudioChannelSet> inputBuses, outputBuses;

    juce::TextEditor nameEditor;
    juce::Label labelName;
    juce::ComboBox comboMainInput;
    juce::Label labelCfg;
    OkCancelButtons okCancelButtons;
    juce::Component colorArea;
    juce::Label labelColor;
    MultipleChainsSelector multiChainSelector;
    juce::Label lblInputs, lblOutputs;
    juce::Label lblMainBus;
    juce::ComboBox comboMainOutput;
    juce::ToggleButton mainBusLink;
    juce::Slider sideChainSilder;
    juce::Label lblSideChain;
    juce::Path tabPath;
    juce::Component::SafePointer<juce::ColourSelector> colourPicker;   // owned by its call-out box

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainSettingsComp)
};
