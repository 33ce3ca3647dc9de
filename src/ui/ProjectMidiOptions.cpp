/*
 * Edits the MIDI clock settings held by the running audio core. The constructor sets up the
 * controls and then loads them from the graph player without notifying. After that each listener
 * callback writes its one value straight back, the device through the core and the offset and
 * averaging through the player. The core is fetched anew each time and may be null, in which case
 * the controls stay unfilled or the change is dropped.
 */
#include "ui/ProjectMidiOptions.h"

#include "app/DataModule.h"
#include "engine/AudioCore.h"
#include "engine/GraphProcessor.h"
#include "engine/MidiHandler.h"
#include "ui/MidiInputDeviceTableModel.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

ProjectMidiOptions::ProjectMidiOptions (QvProject* p, DataModule& dm)
    : project (p), dataModule (dm)
{
    setName ("ProjectMidiOptions");

    // Shared set-up for the four labels. The text goes through translate() here, so callers pass
    // the untranslated English.
    auto setUpLabel = [this] (juce::Label& label, const char* name, const char* text, bool bold)
    {
        label.setName (name);
        label.setText (juce::translate (text), juce::dontSendNotification);
        label.setFont (OrvelleLookAndFeel::makeFont (15.0f, bold));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
        label.setColour (juce::Label::textColourId, ThemeColours::text);
        addAndMakeVisible (label);
    };

    setUpLabel (midiClockLabel, "midiClockLabel", "MIDI Clock:", true);
    setUpLabel (sourceLabel, "new label", "Clock Source:", false);

    comboClockDevice.setName ("comboClockDevice");
    comboClockDevice.setEditableText (false);
    comboClockDevice.setJustificationType (juce::Justification::centredLeft);
    comboClockDevice.setTextWhenNothingSelected (juce::translate ("No Device Selected"));
    comboClockDevice.setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    comboClockDevice.setTooltip (juce::translate ("Select the Midi input to be used for Midi Clock Sync"));
    comboClockDevice.addListener (this);
    addAndMakeVisible (comboClockDevice);

    setUpLabel (offsetLabel, "offsetLabel", "Offset In Samples:", false);

    sliderOffset.setName ("sliderOffset");
    // The step of 1 keeps the offset to whole samples, with the same reach either side of zero.
    sliderOffset.setRange (-maxOffsetSamples, maxOffsetSamples, 1.0);
    sliderOffset.setSliderStyle (juce::Slider::IncDecButtons);
    sliderOffset.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 70, 20);
    sliderOffset.setTooltip (juce::translate ("When Corvane gets a \"Start Playback\" message the playback will be "
                                              "offset by the number of samples specified here"));
    sliderOffset.addListener (this);
    addAndMakeVisible (sliderOffset);

    averageButton.setName ("averageButton");
    averageButton.setButtonText (juce::translate ("Apply Average"));
    averageButton.setTooltip (juce::translate ("Will smooth the tempo value to reduce jitter in the clock signal"));
    averageButton.setColour (juce::ToggleButton::textColourId, ThemeColours::text);
    averageButton.addListener (this);
    addAndMakeVisible (averageButton);

    setUpLabel (offsetHintLabel, "offsetLabel", "The offset is applied when you restart playback", false);

    // The page is already listening to its controls, so the values are set with
    // dontSendNotification; otherwise opening it would write them back to the player.
    if (auto* core = dataModule.getAudioCore())
    {
        auto& player = core->getGraphProcessor();
        MidiInputDeviceTableModel::fillDeviceComboBox (core->getMidiHandler().getInputDeviceList(), comboClockDevice);

        // A stored id that names no enabled input leaves the box on "No Device Selected".
        const auto clockDevice = player.getMidiClockDevice();
        // The list has to be filled before this lookup. A stored -1, for example, is not found, so
        // id 0 is selected, which in a ComboBox means no selection.
        comboClockDevice.setSelectedId (comboClockDevice.indexOfItemId (clockDevice) >= 0 ? clockDevice : 0,
                                        juce::dontSendNotification);
        sliderOffset.setValue (player.getMidiClockOffset(), juce::dontSendNotification);
        averageButton.setToggleState (player.isMidiClockAveraging(), juce::dontSendNotification);
    }

    setSize (600, 400);
}

// The page is a listener only of its own member controls, which are destroyed with it, so no
// listener has to be removed.
ProjectMidiOptions::~ProjectMidiOptions() = default;

void ProjectMidiOptions::comboBoxChanged (juce::ComboBox* box)
{
    auto* core = dataModule.getAudioCore();

    if (box != &comboClockDevice || core == nullptr)
        return;

    // "No Device Selected" is -1: the follower listens to no input.
    const auto id = comboClockDevice.getSelectedId();
    // Translates the box's 0 for nothing selected back to the core's -1; other ids pass unchanged.
    core->setMidiClockDevice (id != 0 ? id : -1);
}

// The slider works in doubles, so the value is rounded to the int the player takes.
void ProjectMidiOptions::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &sliderOffset)
        if (auto* core = dataModule.getAudioCore())
            core->getGraphProcessor().setMidiClockOffset (juce::roundToInt (sliderOffset.getValue()));
}

void ProjectMidiOptions::buttonClicked (juce::Button* button)
{
    auto* core = dataModule.getAudioCore();

    if (button != &averageButton || core == nullptr)
        return;

    auto& player = core->getGraphProcessor();
    // A toggle button flips before it calls its listeners, so this is the new state.
    const auto on = averageButton.getToggleState();
    player.setMidiClockAveraging (on);

    // A fresh start for the running average.
    if (on)
        player.clearClockTempoHistory();
}

void ProjectMidiOptions::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff9c9c9c));
    // The frame runs from y 28 to 160 and encloses the rows that resized() places, the last of
    // which ends at 154; move the two together.
    g.drawRect (4, 28, getWidth() - 8, 132, 1);
}

void ProjectMidiOptions::resized()
{
    // Only the device box and the hint follow the width: at 600 the box is 584 wide. The slider
    // ends at x 144, which leaves 8 pixels before the toggle at 152.
    const auto w = getWidth();
    midiClockLabel.setBounds (0, 8, 150, 24);
    sourceLabel.setBounds (3, 30, 150, 24);
    comboClockDevice.setBounds (8, 54, w - 16, 24);
    offsetLabel.setBounds (3, 83, 150, 24);
    sliderOffset.setBounds (8, 106, 136, 24);
    averageButton.setBounds (152, 104, 120, 24);
    offsetHintLabel.setBounds (3, 130, w - 6, 24);
}
