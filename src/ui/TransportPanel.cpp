/*
 * Shows the graph player's tempo, time signature, position and button states and sends edits back
 * to it. The constructor styles the labels and buttons, binds commands and registers as the
 * player's listener. From then on the data goes round in a circle: an edit, tap or command changes
 * the player, the player announces a change, and changeListenerCallback reads everything again.
 * The panel keeps no copy of these values beyond the label texts and button states. While the
 * transport plays, a timer refreshes the moving values.
 */
#include "ui/TransportPanel.h"

#include "app/CommandIDs.h"
#include "app/Corvane2Application.h"
#include "app/DataModule.h"
#include "engine/AudioCore.h"
#include "engine/GraphProcessor.h"
#include "ui/CorvaneIcons.h"
#include "ui/OrvelleLookAndFeel.h"

#include <cmath>

namespace
{
    const juce::Colour labelText (0xffffffff), captionText (0xffa6a6a6), timeEditorText (0xff49a9ff),
                       litBackground (0xffff097a);

    void styleLabel (juce::Label& label, float fontHeight, juce::Justification justification, bool editable,
                     juce::Colour text, juce::Colour editorText)
    {
        // The label's present text serves as the translation key, so this has to run before a live
        // value is put into the label.
        label.setText (TRANS (label.getText()), juce::dontSendNotification);
        label.setFont (OrvelleLookAndFeel::makeFont (fontHeight));
        label.setJustificationType (justification);
        // A single click does nothing, a double click edits when allowed, and losing the focus
        // keeps what was typed instead of discarding it.
        label.setEditable (false, editable, false);
        label.setColour (juce::Label::textColourId, text);
        label.setColour (juce::TextEditor::textColourId, editorText);
        label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    }

    juce::String twoDigits (juce::int64 value)
    {
        // 7 becomes "07", 12 stays "12" and 100 keeps its three digits. A negative value would
        // come out as "0-1"; formatTimePosition prevents that by clamping first.
        return (value <= 9 ? "0" : "") + juce::String (value);
    }
}

// The reference to the graph player is taken once and still used in the destructor, so the player
// must outlive the panel.
TransportPanel::TransportPanel (DataModule& dm, juce::ApplicationCommandManager* commands)
    : PropertiesPanelBase (&dm),
      player (dm.getAudioCore()->getGraphProcessor())
{
    if (commands == nullptr)
        commands = Corvane2Application::getCommandManager();

    const auto centredRight = juce::Justification::centredRight, centredLeft = juce::Justification::centredLeft;

    styleLabel (tempoLabel, 24.0f, centredRight, true, labelText, labelText);
    tempoLabel.setTooltip (TRANS ("Project Tempo in BPM"));
    tempoLabel.addListener (this);
    addAndMakeVisible (tempoLabel);

    styleLabel (upperTimeLabel, 15.0f, centredLeft, true, labelText, labelText);
    upperTimeLabel.setTooltip (TRANS ("Double click to set time signature (Upper part)"));
    upperTimeLabel.addListener (this);
    addAndMakeVisible (upperTimeLabel);

    styleLabel (lowerTimeLabel, 15.0f, centredLeft, true, labelText, labelText);
    lowerTimeLabel.setTooltip (TRANS ("Double click to set time signature (Lower part)"));
    lowerTimeLabel.addListener (this);
    addAndMakeVisible (lowerTimeLabel);

    upperBar.setName ("upperBar");
    addAndMakeVisible (upperBar);

    styleLabel (timeLabel, 24.0f, centredLeft, false, labelText, timeEditorText);
    timeLabel.setTooltip (TRANS ("Project time position"));
    addAndMakeVisible (timeLabel);

    styleLabel (labelTempoLabel, 10.0f, centredLeft, false, captionText, juce::Colours::black);
    addAndMakeVisible (labelTempoLabel);
    styleLabel (labelTimeLabel, 10.0f, centredLeft, false, captionText, juce::Colours::black);
    addAndMakeVisible (labelTimeLabel);

    // The last argument makes JUCE build the tooltip from the command's description and shortcut,
    // which is why these three get none of their own here.
    if (commands != nullptr)
    {
        midiSyncButton.setCommandToTrigger (commands, CommandIDs::midiClockSync, true);
        playButton.setCommandToTrigger (commands, CommandIDs::startStopTransport, true);
        returnToZeroButton.setCommandToTrigger (commands, CommandIDs::returnToZero, true);
    }

    midiSyncButton.setOnColour (litBackground);
    tapTempoButton.setOnColour (litBackground);

    // The play button's state shows in its glyph, not its background.
    playButton.setOnColour (findColour (IconButton::backgroundColourId));

    using CorvaneIcons::createDrawable;
    using Icon = CorvaneIcons::Id;
    const juce::Colour red (255, 10, 123);

    returnToZeroButton.setImages (createDrawable (Icon::toStart, juce::Colour (235, 235, 235)).get());
    const auto stopGlyph = createDrawable (Icon::pause, red);
    playButton.setImages (createDrawable (Icon::play, juce::Colour (143, 233, 84)).get(), stopGlyph.get(), stopGlyph.get());
    tapTempoButton.setImages (createDrawable (Icon::tapTempo, juce::Colour (163, 211, 156)).get(), nullptr,
                              createDrawable (Icon::tapTempo, juce::Colours::black).get());
    midiSyncButton.setImages (createDrawable (Icon::midiSync, juce::Colours::black).get());

    tapTempoButton.setTooltip (TRANS ("Tap the beat to set the project tempo"));
    tapTempoButton.addListener (this);
    // Triggers on the press, so the moment of the tap does not depend on how long the button is
    // held.
    tapTempoButton.setTriggeredOnMouseDown (true);

    for (auto* button : { &returnToZeroButton, &playButton, &tapTempoButton, &midiSyncButton })
        upperBar.addAndMakeVisible (button);

    player.addChangeListener (this);
    setSize (222, 120);
}

TransportPanel::~TransportPanel()
{
    // The player lives on and would otherwise keep calling a deleted panel.
    player.removeChangeListener (this);
    stopTimer();
}

juce::String TransportPanel::formatTimePosition (double t)
{
    if (! std::isfinite (t) || t < 0.0)
        t = 0.0;

    // For 3725.9 seconds h is 1, the remaining 125.9 seconds give m = 2, and 3725 % 60 gives s =
    // 5: "01:02:05".
    const auto h = (juce::int64) std::floor (t / 3600.0);
    const auto m = (juce::int64) std::floor ((t - 3600.0 * (double) h) / 60.0);
    const auto s = (juce::int64) std::floor (t) % 60;

    return twoDigits (h) + ":" + twoDigits (m) + ":" + twoDigits (s);
}

void TransportPanel::resized()
{
    const int w = getWidth();
    // The tempo label takes about 30 percent of the width and ends 30 pixels before the right
    // edge: at width 222 it is 67 wide and starts at 125.
    const int b = juce::roundToInt (w * 0.3021);

    upperBar.setBounds (3, 3, w - 6, 49);
    tempoLabel.setBounds (w - b - 30, 67, b, 32);
    upperTimeLabel.setBounds (w - 32, 66, 20, 16);
    lowerTimeLabel.setBounds (w - 32, 82, 20, 16);
    timeLabel.setBounds (8, 67, juce::roundToInt (w * 0.5), 32);
    labelTempoLabel.setBounds (w - 96, 60, 47, 16);
    labelTimeLabel.setBounds (8, 60, 47, 16);
}

void TransportPanel::showTimePosition()
{
    // One read of position and rate together, under the player's transport lock.
    timeLabel.setText (formatTimePosition (player.getTimeInSeconds()), juce::dontSendNotification);
}

void TransportPanel::showTempo()
{
    tempoLabel.setText (juce::String (player.getTempo(), 1), juce::dontSendNotification);
}

// Texts and toggle states are set without notification. With it, a label would call
// labelTextChanged, which writes to the player, whose announcement would lead back here.
void TransportPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showTempo();
    upperTimeLabel.setText (juce::String (player.getTimeSigNumerator()), juce::dontSendNotification);
    lowerTimeLabel.setText (juce::String (player.getTimeSigDenominator()), juce::dontSendNotification);
    tapTempoButton.setToggleState (player.isTapping(), juce::dontSendNotification);
    midiSyncButton.setToggleState (player.isMidiClockSync(), juce::dontSendNotification);
    playButton.setToggleState (player.isPlaying(), juce::dontSendNotification);
    showTimePosition();

    // Starting a timer that already runs restarts its interval; nothing is lost, as the time has
    // just been shown.
    if (player.isPlaying())
        startTimer (timerIntervalMs);
    else
        stopTimer();
}

void TransportPanel::timerCallback()
{
    showTimePosition();

    if (player.isMidiClockSync())
        showTempo();
}

void TransportPanel::buttonClicked (juce::Button* button)
{
    // The other buttons act through their commands.
    if (button == &tapTempoButton)
        player.tapTempo();
}

void TransportPanel::labelTextChanged (juce::Label* label)
{
    // The player refuses values that are not positive and still announces itself, so
    // the label shows the current value again.
    const auto text = label->getText();

    // Text without a leading number reads as 0, which the player refuses. The tempo passes through
    // float, so 120.1 arrives as about 120.099998.
    if (label == &tempoLabel)
        player.setTempo ((double) (float) text.getDoubleValue());
    else if (label == &upperTimeLabel)
        player.setTimeSigNumerator (text.getIntValue());
    else if (label == &lowerTimeLabel)
        player.setTimeSigDenominator (text.getIntValue());
}
