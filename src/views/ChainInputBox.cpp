/*
 * Shows a chain's state and passes the user's actions back to it. updateContent() reads the name,
 * the toggles and the delay from the chain into the controls, while buttonClicked() and
 * labelTextChanged() act on the chain. updateChannels() fits the meter bars to the chain's
 * channels and then has resized() place them. The chain may be missing at any time, so the methods
 * that use it check for null first.
 */
#include "views/ChainInputBox.h"
#include "ui/ShowThroughBoxes.h"

#include "app/DataModule.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"
#include "views/DelayCompSelector.h"
#include "views/ProcessorButtonIcons.h"

#include <cmath>

namespace
{
    // The patch is the right end of the delay strip, which runs from x = 26 to 103. When a group
    // is shown, paint() ends the shade at 26 + 62 = 88, where the patch begins.
    const juce::Rectangle<int> groupPatch { 88, 83, 15, 26 };
    const juce::Rectangle<int> inputDisc { 29, 58, 19, 19 };
}

ChainInputBox::ChainInputBox (ChainManager& chains, PluginWindowManager& windows)
    : meters (*this),
      chainManager (chains),
      pluginWindowManager (windows),
      chainNameLabel ("chainNameLabel", juce::translate ("Chain Name")),
      powerButton ("Power", {}),
      bypassButton ("Bypass", {}),
      audioMuteButton ("Mute Audio", {}),
      midiMuteButton ("Mute Midi", {}),
      optionsButton ("Options", {}),
      delayButton ("Enable Output Delay", {}),
      isolateButton ("Isolate", {})
{
    chainNameLabel.setComponentID ("chainNameLabel");
    chainNameLabel.setFont (OrvelleLookAndFeel::makeFont (17.0f));
    chainNameLabel.setJustificationType (juce::Justification::centredTop);
    chainNameLabel.setEditable (false, true, false);
    chainNameLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    chainNameLabel.addListener (this);
    addAndMakeVisible (chainNameLabel);

    using Icon = ProcessorButtonIcons::Icon;

    // The entries hold references, so the loop below sets up the member buttons themselves.
    struct ButtonSetup
    {
        IconButton& button;
        const char* componentName;
        const char* tooltip;
        Icon normal;
        Icon on;
        juce::Colour onColour;   // transparent: the look-and-feel's
    };

    const ButtonSetup setups[] =
    {
        { optionsButton, "optionsButton", ProcessorButtonIcons::optionsTooltip, Icon::options, Icon::none, {} },
        { delayButton, "delayButton", "Enable / Disable delay on this chain's output", Icon::delay, Icon::delay, ThemeColours::active },
    };

    ProcessorButtonIcons::setUpStateButtons (powerButton, bypassButton, audioMuteButton, midiMuteButton, *this, *this);

    for (auto& s : setups)
        ProcessorButtonIcons::setUp (s.button, s.componentName, s.tooltip, s.normal, s.on, s.onColour, *this, *this);

    labelDelay.setComponentID ("labelDelay");
    labelDelay.setName ("labelDelay");
    // Stands until the first updateContent() writes the chain's real latency.
    labelDelay.setText (juce::translate ("00 ms"), juce::dontSendNotification);
    labelDelay.setTooltip (juce::translate ("This shows the total delay in this chain."));
    labelDelay.setFont (OrvelleLookAndFeel::makeFont (12.0f));
    labelDelay.setJustificationType (juce::Justification::centredLeft);
    labelDelay.setEditable (false, false, false);
    labelDelay.setColour (juce::Label::textColourId, juce::Colour (0xffd5d5d5));
    labelDelay.setColour (juce::Label::textWhenEditingColourId, juce::Colours::black);
    labelDelay.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (labelDelay);

    ProcessorButtonIcons::setUp (isolateButton, "isolateButton", "", Icon::isolate, Icon::none,
                                 ThemeColours::warning, *this, *this);

    // Runs resized() at once, before the row has handed over a chain: the controls get their
    // places and the meter bars wait for updateChannels().
    setSize (boxWidth, boxHeight);
    // The selected look is painted from the chain's state, so a change of selection has to trigger
    // a repaint.
    pluginWindowManager.getPluginSelection().addChangeListener (this);
}

ChainInputBox::~ChainInputBox()
{
    // The selection object must not keep a pointer to a box that is gone, or its next change
    // message would call into freed memory.
    pluginWindowManager.getPluginSelection().removeChangeListener (this);

    if (auto* c = getChain())
        meters.detachFrom (*c);
}

ProcessorChain* ChainInputBox::getChain() const noexcept
{
    // Null stands both for no processor and for a processor that is not a chain.
    return dynamic_cast<ProcessorChain*> (processor.get());
}

// Detaches from the processor passed in and not from getChain(), so it does not depend on what the
// box points to at that moment.
void ChainInputBox::releaseProcessor (QvProcessorBase* previous)
{
    if (previous != nullptr)
        meters.detachFrom (*previous);
}

void ChainInputBox::updateChannels()
{
    if (auto* c = getChain())
    {
        meters.update (*c);
        // The number of bars may have changed while the box kept its size, so JUCE would not lay
        // out by itself.
        resized();
    }
}

juce::String ChainInputBox::formatDelay (int latencySamples, double sampleRate)
{
    // Written as a negated comparison so that a NaN rate is caught along with zero and negative
    // ones.
    if (! (sampleRate > 0.0))
        return "0.0ms";

    const auto ms = (float) (latencySamples / sampleRate) * 1000.0f;
    // Rounds to the nearest tenth: 100 samples at 48000 Hz are 2.083 ms, 20.83 + 0.5 is floored to
    // 21, and the text becomes "2.1ms".
    const auto tenths = std::floor ((double) ms * 10.0 + 0.5);
    return juce::String (tenths / 10.0, 1) + "ms";
}

juce::String ChainInputBox::formatChannelCount (int numChannels)
{
    if (numChannels == 1)
        return "M";

    if (numChannels == 2)
        return "St";

    // Zero ends up here too: paint() passes 0 for a chain without a main input bus, and the disc
    // shows "0".
    return juce::String (numChannels);
}

void ChainInputBox::updateContent()
{
    auto* c = getChain();

    if (c == nullptr)
        return;

    // Nothing here may notify: a notifying setText() would come back through labelTextChanged() as
    // a rename, and a notifying toggle would come back as a click and change the chain.
    chainNameLabel.setText (c->getName(), juce::dontSendNotification);
    powerButton.setToggleState (c->isProcessingEnabled(), juce::dontSendNotification);
    bypassButton.setToggleState (c->isBypassed(), juce::dontSendNotification);
    audioMuteButton.setToggleState (c->isAudioMuted(), juce::dontSendNotification);
    midiMuteButton.setToggleState (c->isMidiMuted(), juce::dontSendNotification);
    isolateButton.setToggleState (c->isIsolated(), juce::dontSendNotification);
    delayButton.setToggleState (c->getDelayMode() != ProcessorChain::noDelay, juce::dontSendNotification);
    labelDelay.setText (formatDelay (c->getLatencySamples(), c->getSampleRate()), juce::dontSendNotification);
    // The chain colour, the group patch and the disc are painted and not child components, so the
    // setters above do not refresh them.
    repaint();
}

void ChainInputBox::buttonClicked (juce::Button* button)
{
    auto* c = getChain();

    if (c == nullptr)
        return;

    // The new value is the opposite of the chain's state, not of the button's, so it is right even
    // when the button shows an older one.
    if (button == &powerButton)
        c->setProcessingEnabled (! c->isProcessingEnabled(), true);
    else if (button == &bypassButton)
        c->setBypassed (! c->isBypassed(), true);
    else if (button == &audioMuteButton)
        c->setAudioMuted (! c->isAudioMuted(), true);
    else if (button == &midiMuteButton)
    {
        // A DataModule as the environment does the toggling itself; with another environment, or
        // none, the chain's flag is set directly.
        if (auto* dm = dynamic_cast<DataModule*> (c->getEnvironment()))
            dm->toggleMidiMute (c);
        else
            c->setMidiMuted (! c->isMidiMuted(), true);
    }
    else if (button == &isolateButton)
        c->setIsolatedAll (! c->isIsolated());
    else if (button == &delayButton)
        ShowThroughBoxes::launchCallOut (std::make_unique<DelayCompSelector> (c),
                                                delayButton.getScreenBounds(), nullptr);
    else if (button == &optionsButton)
        chainManager.showChainMenu (c);   // may remove the chain and this box with it: nothing after
}

void ChainInputBox::labelTextChanged (juce::Label* label)
{
    if (auto* c = getChain(); c != nullptr && label == &chainNameLabel)
        c->setName (chainNameLabel.getText(), true);
}

void ChainInputBox::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

void ChainInputBox::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    chainNameLabel.setBounds (0, 0, w, 24);
    powerButton.setBounds (1, 29, 24, 24);
    bypassButton.setBounds (27, 29, 24, 24);
    audioMuteButton.setBounds (53, 29, 24, 24);
    midiMuteButton.setBounds (79, 29, 24, 24);
    isolateButton.setBounds (105, 29, 24, 24);
    optionsButton.setBounds (79, 55, 24, 24);
    delayButton.setBounds (27, 83, 24, 24);
    labelDelay.setBounds (50, 84, 40, 24);

    auto* c = getChain();

    // The controls above have fixed places and need no chain; the bars below do.
    if (c == nullptr)
        return;

    // The power button ends at 29 + 24 = 53, so the bars begin at 54 and are 111 - 54 - 2 = 55
    // high in a box of the standard height.
    const auto top = powerButton.getBottom() + 1;
    const auto barHeight = h - top - 2;

    // Shares 24 pixels among the bars: one gets 24, two get 12 each, six get 4 each. From seven on
    // a bar is 3 wide, so nine or more take up more than 24 pixels. jmax() keeps zero bars from
    // dividing by zero.
    auto barWidthFor = [] (int numBars)
    {
        const auto width = 24 / juce::jmax (1, numBars);
        return width < 4 ? 3 : width;
    };

    const auto numIn = meters.getNumInputs();
    const auto wi = barWidthFor (numIn);
    const auto* mainInput = c->getBus (true, 0);
    const auto mainChannels = mainInput != nullptr ? mainInput->getNumberOfChannels() : 0;

    // Bars past the main bus stand 2 pixels further right, which sets them apart. Two main
    // channels and two more give bars 6 wide at x = 1, 7, 15 and 21.
    for (int k = 0; k < numIn; ++k)
        meters.inputBars.getUnchecked (k)->setBounds ((k < mainChannels ? 1 : 3) + k * wi, top, wi, barHeight);

    const auto n = meters.getNumOutputs();
    const auto wo = barWidthFor (n);

    // The outputs are laid out from the right edge: two bars of 12 in a box 130 wide stand at x =
    // 103 and 115 and leave 3 pixels free.
    for (int k = 0; k < n; ++k)
        meters.outputBars.getUnchecked (k)->setBounds (w - n * wo - 3 + k * wo, top, wo, barHeight);
}

void ChainInputBox::paint (juce::Graphics& g)
{
    auto* c = getChain();

    if (c == nullptr)
    {
        g.fillAll (juce::Colour (backgroundColour));
        return;
    }

    const auto w = getWidth();
    const auto b = juce::Colour (c->isSelected() ? selectedBackgroundColour : backgroundColour);
    g.fillAll (b);

    if (c->isSelected())
    {
        g.setColour (ThemeColours::blue);
        g.drawRect (getLocalBounds(), 1);
    }

    g.setColour (c->getColour());
    // The band covers y = 18 to 26. The name label reaches down to 24 and, being a child, is
    // painted over it afterwards.
    g.fillRect (0, 18, w, 8);

    // An alpha of 0x2d is 45 of 255, about 18 % black, so the background still shows through.
    const auto shade = juce::Colour (0x2d000000);

    if (c->getDelayMode() == ProcessorChain::adcGroupDelay)
    {
        // Without this look-and-feel there is no accent colour: the patch stays unfilled, but the
        // group number is still drawn.
        if (auto* look = OrvelleLookAndFeel::findFor (*this))
        {
            g.setColour (look->getAccentColour (c->getAdcGroup()));
            g.fillRect (groupPatch);
        }

        g.setColour (juce::Colours::black);
        g.drawText (juce::String (c->getAdcGroup()), groupPatch, juce::Justification::centred, true);
        g.setColour (shade);
        g.fillRect (26, 83, 62, 26);
    }
    else
    {
        g.setColour (shade);
        g.fillRect (26, 83, 77, 26);
    }

    const auto* mainInput = c->getBus (true, 0);
    const auto disc = inputDisc.toFloat();
    // Derived from the background in use, so the disc lightens and darkens with the selection.
    g.setColour (b.darker (0.19f));
    g.fillEllipse (disc);
    g.setColour (juce::Colours::black);
    g.drawEllipse (disc, 1.0f);
    g.setColour (ThemeColours::lightGrey);
    g.setFont (OrvelleLookAndFeel::makeFont (12.0f));
    g.drawFittedText (formatChannelCount (mainInput != nullptr ? mainInput->getNumberOfChannels() : 0),
                      inputDisc, juce::Justification::centred, 1);
}
