/*
 * Turns fader moves into writes to the audio cue's level matrix, and gains given to it into a
 * fader position and a decibel text. A move arrives in sliderValueChanged, which writes one master
 * level or two channel levels, announces the change and then updates the text; setValue changes
 * only what is shown. The cue is held weakly, so a strip that outlives it ignores further moves.
 */
#include "cueui/AudioCueLevelChannel.h"

#include "cues/AudioCue.h"
#include "cueui/CuePageWidgets.h"


namespace
{
    std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text)
    {
        auto label = std::make_unique<juce::Label> (name, text);
        label->setFont (juce::Font (13.0f, juce::Font::plain));
        label->setJustificationType (juce::Justification::centred);
        label->setEditable (false, false, false);
        label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        return label;
    }
}

AudioCueLevelChannel::AudioCueLevelChannel (int index, DataModule* dm, Cue* cueToEdit)
    : channelIndex (index), dataModule (dm), cue (cueToEdit)
{
    fader = std::make_unique<juce::Slider> ("masterFader");
    fader->setTooltip (TRANS ("Master Volume"));
    // The interval of 0 leaves the gain continuous instead of snapping it to steps.
    fader->setRange (0.0, 2.0, 0.0);
    fader->setSliderStyle (juce::Slider::LinearVertical);
    fader->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    // Unity gain at about 0.81 of the travel.
    fader->setSkewFactor (0.3, false);
    fader->addListener (this);
    addAndMakeVisible (*fader);

    valueLabel = makeLabel ("valueLabel", "-12.0");
    addAndMakeVisible (*valueLabel);

    channelLabel = makeLabel ("channelLabel", TRANS ("Master"));
    channelLabel->setTooltip (TRANS ("Volume"));
    addAndMakeVisible (*channelLabel);

    setSize (600, 400);
}

AudioCueLevelChannel::~AudioCueLevelChannel()
{
    fader.reset();
    valueLabel.reset();
    channelLabel.reset();
}

AudioCue* AudioCueLevelChannel::getAudioCue() const
{
    // Null both when the cue has been deleted and when it is not an audio cue.
    return dynamic_cast<AudioCue*> (cue.get());
}

void AudioCueLevelChannel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // In a strip 52 wide the fader gets x 10 and width 31; it ends at h - 27, 11 pixels above the
    // value text.
    fader->setBounds (juce::roundToInt (w * 0.2), 11, juce::roundToInt (w * 0.6), h - 38);
    valueLabel->setBounds (0, h - 16, w, 16);
    channelLabel->setBounds (0, 0, w, 8);
    fader->setDoubleClickReturnValue (true, 1.0);
}

void AudioCueLevelChannel::setChannelName (const juce::String& name)
{
    channelLabel->setText (name, juce::dontSendNotification);
    fader->setTooltip (TRANS ("Output ") + name);
}

void AudioCueLevelChannel::setValue (double gain)
{
    // No notification, or showing a level would come back through sliderValueChanged and write it
    // to the matrix again.
    fader->setValue (gain, juce::dontSendNotification);
    valueLabel->setText (gainText (gain), juce::dontSendNotification);
}

void AudioCueLevelChannel::sliderValueChanged (juce::Slider* slider)
{
    if (slider != fader.get())
        return;

    auto* audioCue = getAudioCue();

    if (audioCue == nullptr)
        return;

    const auto v = fader->getValue();
    auto& matrix = audioCue->getLevelMatrix();

    if (channelIndex == masterIndex)
    {
        matrix.setMasterLevel (v, false);
    }
    else
    {
        // Index 2 is the strip for outputs 3/4 and sets entries 2 and 3 to the same gain.
        matrix.setChannelLevel (channelIndex, v, false);
        matrix.setChannelLevel (channelIndex + 1, v, false);
    }

    matrix.sendChangeMessage();
    // Nothing listens to the matrix itself: through the cue the project learns that it
    // has a level to save.
    audioCue->edited();
    valueLabel->setText (gainText (v), juce::dontSendNotification);
}

juce::String AudioCueLevelChannel::gainText (double gain)
{
    return CuePageWidgets::gainText (gain);
}
