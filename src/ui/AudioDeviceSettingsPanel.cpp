/*
 * Builds the controls for one audio device type and turns the user's choices into setups for the
 * device manager. A choice starts from the manager's current setup, changes the fields concerned
 * and goes through applySetup(), which keeps the error text for the status line. The manager's
 * change message then leads back to updateAllControls(), which fills the controls from the device
 * that is open. Refreshes select items without notification, so showing a state does not count as
 * a new choice. The thread switch is the one action in two stages: it closes the device, and a
 * timer or the destructor reopens it.
 */
#include "ui/AudioDeviceSettingsPanel.h"

#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/DebugLog.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/UserPrompts.h"
#include "ui/AudioHardwareOptionsComp.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/SimpleDeviceManagerInputLevelMeter.h"
#include "ui/ThemeColours.h"

#include <cmath>

// Marks the status text while the device plays; a stopped or missing device gets the inactive
// colour.
const juce::Colour AudioDeviceSettingsPanel::activeStatusColour { ThemeColours::active };
const juce::Colour AudioDeviceSettingsPanel::inactiveStatusColour { ThemeColours::logoMagenta };

namespace
{
    // Kept untranslated and passed through TRANS only when an alert is shown, so the language in
    // force at that moment applies.
    const juce::String errorAlertTitle { "Error when trying to open audio device!" };

    // Both the buffer size list and the latency text divide by the rate, so a device reporting 0
    // must not reach them unchanged.
    double rateOrDefault (double rate)
    {
        return rate > 0.0 ? rate : 48000.0;
    }

    void saveSettingsIfChanged()
    {
        // Only a settings object backed by a file can be written out; with another kind the cast
        // gives null and the value stays in memory.
        if (auto* file = dynamic_cast<juce::PropertiesFile*> (&AppSettings::get()))
            file->saveIfNeeded();
    }

    /** A modal, invisible stand-in on the desktop while a driver's own panel runs, so
        that the program's windows ignore clicks meanwhile. */
    struct ModalBlocker  : public juce::Component
    {
        ModalBlocker()
        {
            setOpaque (true);
            addToDesktop (0);
            setBounds (0, 0, 1, 1);
            enterModalState();
        }

        ~ModalBlocker() override
        {
            // Ending the modal state here ties the block to the object's scope, so the windows
            // accept clicks again however the enclosing function returns.
            exitModalState (0);
        }

        // The component declares itself opaque, so it has to fill its whole area.
        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colours::black); }
    };
}

juce::StringArray AudioDeviceSettingsPanel::getPlatformExcludedDeviceNames()
{
   #if JUCE_WINDOWS
    // fillDeviceBox() compares whole names with regard to case, so this has to be spelled exactly
    // as the driver reports itself.
    return { "ASIO DirectX Full Duplex Driver" };
   #else
    return {};
   #endif
}

//==============================================================================
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& t, const SetupDetails& details)
    : type (t),
      setup (details),
      deviceManager (*details.manager)
{
    jassert (details.manager != nullptr);

    const auto right = juce::Justification::centredRight;
    statusLabel = makeStatusLabel ("AudioStatusLabel", TRANS ("Status:"), 15.0f, right);
    statusValue = makeStatusLabel ("labelStatusValue", {}, 18.0f, juce::Justification::centredLeft);
    ioLabel = makeStatusLabel ("AudioIOLabel", TRANS ("I/O:"), 15.0f, right);
    ioValue = makeStatusLabel ("new label", {}, 15.0f, juce::Justification::topLeft);
    latencyLabel = makeStatusLabel ("AudioLatencyLabel", TRANS ("Reported Latency:"), 15.0f, right);
    latencyValue = makeStatusLabel ("new label", {}, 15.0f, juce::Justification::topLeft);

    threadButton = std::make_unique<juce::ToggleButton> (TRANS ("Use More Threads"));
    threadButton->setName ("threadButton");
    // The button flips its state before the click arrives, so buttonClicked() already reads the
    // new setting from it.
    threadButton->setClickingTogglesState (true);
    threadButton->addListener (this);
    addAndMakeVisible (*threadButton);

    // A device type has to be scanned before it can list its names. The boxes are not filled here:
    // the layout needs the parent page, so the owner adds the panel first and then calls
    // updateAllControls().
    type.scanForDevices();
    deviceManager.addChangeListener (this);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    deviceManager.removeChangeListener (this);

    // The thread switch closed the device; whoever closes the dialog meanwhile must
    // not leave the program without sound.
    if (reopenPending)
    {
        stopTimer();
        reopenPending = false;
        // This runs in the destructor's body, while the labels that noteDeviceError() may write to
        // still exist.
        reopenDevice();
    }
}

// The caller owns the label; the panel only refers to it as a child, so the result has to be kept
// in a member for as long as it should be seen.
std::unique_ptr<juce::Label> AudioDeviceSettingsPanel::makeStatusLabel (const juce::String& name, const juce::String& text,
                                                                         float fontHeight, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (OrvelleLookAndFeel::makeFont (fontHeight));
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, ThemeColours::text);
    label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    addAndMakeVisible (*label);
    return label;
}

//==============================================================================
void AudioDeviceSettingsPanel::updateAllControls()
{
    updateOutputDeviceBox();
    updateInputDeviceBox();
    refreshControlPanelButton();
    refreshResetButton();

    // Rates and buffer sizes come from an open device, so without one their controls go away. The
    // device boxes stay, showing the "none" entry, so that a device can still be chosen.
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        updateSampleRateBox (*device);
        updateBufferSizeBox (*device);
    }
    else
    {
        sampleRateLabel.reset();
        sampleRateDropDown.reset();
        bufferSizeLabel.reset();
        bufferSizeDropDown.reset();

        if (outputDeviceDropDown != nullptr)
            outputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);

        if (inputDeviceDropDown != nullptr)
            inputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);
    }

    // Without notification, because a notified change would arrive as a click and close the device
    // on every refresh.
    threadButton->setToggleState (AppSettings::get().getBoolValue (IDs::UseMoreThreads, false),
                                  juce::dontSendNotification);

    sendLookAndFeelChange();
    resized();

    int bottom = 0;

    for (auto* child : getChildren())
        bottom = juce::jmax (bottom, child->getBottom());

    // Inside the page a changed height runs resized() again, and that sets the height from its own
    // layout. Outside the page resized() does nothing, and the lowest child decides.
    setSize (getWidth(), bottom + 4);

    updateStatusLabels();
}

void AudioDeviceSettingsPanel::updateOutputDeviceBox()
{
    // A type that does not separate inputs from outputs uses this one box for the whole device, so
    // the box is needed even when no outputs are wanted. The test tone still depends on outputs
    // being allowed.
    if (setup.maxNumOutputChannels > 0 || ! type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceDropDown == nullptr)
        {
            outputDeviceDropDown = std::make_unique<juce::ComboBox>();
            outputDeviceDropDown->setName ("outputDeviceDropDown");
            outputDeviceDropDown->addListener (this);
            addAndMakeVisible (*outputDeviceDropDown);

            outputDeviceLabel = std::make_unique<juce::Label> (juce::String(),
                                                               type.hasSeparateInputsAndOutputs() ? TRANS ("Output:")
                                                                                                  : TRANS ("Device:"));
            // An attached label follows its box, here on the left side, which is why resized()
            // never places the labels of the drop-downs.
            outputDeviceLabel->attachToComponent (outputDeviceDropDown.get(), true);

            if (setup.maxNumOutputChannels > 0)
            {
                testButton = std::make_unique<juce::TextButton> (TRANS ("Play Test Tone"), TRANS ("Plays a test tone on all outputs"));
                testButton->setName ("testButton");
                testButton->addListener (this);
                addAndMakeVisible (*testButton);
            }
        }

        fillDeviceBox (*outputDeviceDropDown, false);
    }

    // Filling the box has selected "none", so the open device must be selected again afterwards.
    showOpenDeviceInBoxes();
}

void AudioDeviceSettingsPanel::updateInputDeviceBox()
{
    // Types with a combined device get no input box; comboBoxChanged() copies the output name to
    // the input for them.
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceDropDown == nullptr)
        {
            inputDeviceDropDown = std::make_unique<juce::ComboBox>();
            inputDeviceDropDown->setName ("inputDeviceDropDown");
            inputDeviceDropDown->addListener (this);
            addAndMakeVisible (*inputDeviceDropDown);

            inputDeviceLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Input:"));
            inputDeviceLabel->attachToComponent (inputDeviceDropDown.get(), true);

            // Created together with the box and kept as long, which lets resized() use the meter
            // after testing only the box.
            inputLevelMeter = std::make_unique<SimpleDeviceManagerInputLevelMeter> (deviceManager);
            addAndMakeVisible (*inputLevelMeter);
        }

        fillDeviceBox (*inputDeviceDropDown, true);
    }

    showOpenDeviceInBoxes();
}

void AudioDeviceSettingsPanel::showOpenDeviceInBoxes()
{
    auto* device = deviceManager.getCurrentAudioDevice();

    // A direction without a device reads "<< none >>" rather than an empty box.
    const auto idFor = [] (int index) { return index >= 0 ? index + 1 : -1; };

    if (outputDeviceDropDown != nullptr)
    {
        // The index counts places in the type's full list, and fillDeviceBox() numbers its items
        // by the same places: index 2 selects id 3. An index below 0 selects the "none" entry and
        // switches the test tone off.
        const auto index = type.getIndexOfDevice (device, false);
        outputDeviceDropDown->setSelectedId (idFor (index), juce::dontSendNotification);

        if (testButton != nullptr)
            testButton->setEnabled (index >= 0);
    }

    if (inputDeviceDropDown != nullptr)
        inputDeviceDropDown->setSelectedId (idFor (type.getIndexOfDevice (device, true)), juce::dontSendNotification);
}

// Item ids are the place in the type's list plus one, because a combo box reserves id 0 for no
// selection. Left-out names do not shift the others: of three devices with the second excluded,
// the remaining ids are 1 and 3. The "none" entry has id -1, which comboBoxChanged() recognises as
// a negative id.
void AudioDeviceSettingsPanel::fillDeviceBox (juce::ComboBox& box, bool forInputs)
{
    box.clear (juce::dontSendNotification);

    const auto names = type.getDeviceNames (forInputs);

    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty() && ! setup.excludedDeviceNames.contains (names[i]))
            box.addItem (names[i], i + 1);

    box.addItem (noDeviceText(), -1);
    box.setSelectedId (-1, juce::dontSendNotification);
}

juce::String AudioDeviceSettingsPanel::noDeviceText()
{
    return "<< " + TRANS ("none") + " >>";
}

void AudioDeviceSettingsPanel::refreshControlPanelButton()
{
    // The button depends on the open device, so it is dropped first and made again only if the
    // present device has a control panel.
    showUIButton.reset();

    if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && device->hasControlPanel())
    {
        showUIButton = std::make_unique<juce::TextButton> (TRANS ("Control panel"), TRANS ("Opens the device's own control panel"));
        showUIButton->setName ("showUIButton");
        showUIButton->addListener (this);
        addAndMakeVisible (*showUIButton);
    }

    resized();
}

void AudioDeviceSettingsPanel::refreshResetButton()
{
    auto* device = deviceManager.getCurrentAudioDevice();

    // Offered under the same condition as the control panel button, since a reset mostly follows
    // changes made there. A button that already exists is kept.
    if (device == nullptr || ! device->hasControlPanel())
    {
        resetDeviceButton.reset();
        return;
    }

    if (resetDeviceButton == nullptr)
    {
        resetDeviceButton = std::make_unique<juce::TextButton> (TRANS ("Reset device"),
            TRANS ("Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel"));
        resetDeviceButton->setName ("resetDeviceButton");
        resetDeviceButton->addListener (this);
        addAndMakeVisible (*resetDeviceButton);
        resized();
    }
}

void AudioDeviceSettingsPanel::updateSampleRateBox (juce::AudioIODevice& device)
{
    if (sampleRateDropDown == nullptr)
    {
        sampleRateDropDown = std::make_unique<juce::ComboBox>();
        sampleRateDropDown->setName ("sampleRateDropDown");
        addAndMakeVisible (*sampleRateDropDown);

        sampleRateLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Sample rate:"));
        sampleRateLabel->attachToComponent (sampleRateDropDown.get(), true);
    }
    else
    {
        sampleRateDropDown->clear();
        sampleRateDropDown->removeListener (this);
    }

    for (auto rate : device.getAvailableSampleRates())
    {
        // The rounded rate serves as the item's id, and comboBoxChanged() takes that id back as
        // the new rate: 44100.0 becomes "44100 Hz" with id 44100. A rate rounding to 0 is left out
        // because 0 is no valid item id.
        const auto intRate = juce::roundToInt (rate);

        if (intRate != 0)
            sampleRateDropDown->addItem (juce::String (intRate) + " Hz", intRate);
    }

    // Rounded in the same way as the items, or the current rate would not find its entry.
    sampleRateDropDown->setSelectedId (juce::roundToInt (device.getCurrentSampleRate()), juce::dontSendNotification);
    sampleRateDropDown->addListener (this);
}

void AudioDeviceSettingsPanel::updateBufferSizeBox (juce::AudioIODevice& device)
{
    if (bufferSizeDropDown == nullptr)
    {
        bufferSizeDropDown = std::make_unique<juce::ComboBox>();
        bufferSizeDropDown->setName ("bufferSizeDropDown");
        addAndMakeVisible (*bufferSizeDropDown);

        bufferSizeLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio buffer size:"));
        bufferSizeLabel->attachToComponent (bufferSizeDropDown.get(), true);
    }
    else
    {
        bufferSizeDropDown->clear();
        bufferSizeDropDown->removeListener (this);
    }

    // The milliseconds depend on the sample rate, so the list has to be rebuilt when the rate
    // changes and not only when the device does.
    const auto rate = rateOrDefault (device.getCurrentSampleRate());

    // The size in samples is the item's id. At 48000 Hz a size of 480 gives 480 * 1000 / 48000,
    // shown as "480 samples (10.0 ms)".
    for (auto size : device.getAvailableBufferSizes())
        if (size != 0)
            bufferSizeDropDown->addItem (juce::String (size) + " samples (" + juce::String (size * 1000.0 / rate, 1) + " ms)", size);

    bufferSizeDropDown->setSelectedId (device.getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->addListener (this);
}

// Shows the device as it is at the time of the call; nothing here polls it, so whoever changes the
// state has to bring about another call.
void AudioDeviceSettingsPanel::updateStatusLabels()
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
    {
        // The reason the last attempt failed is worth more than the bare state.
        statusValue->setText (lastError.isEmpty() ? TRANS ("No Audio Device")
                                                  : TRANS ("No Audio Device") + ": " + lastError,
                              juce::dontSendNotification);
        // The label is a fixed 272 pixels wide, so a long driver message can be read in full only
        // in the tooltip.
        statusValue->setTooltip (lastError);
        statusValue->setColour (juce::Label::textColourId, inactiveStatusColour);
        ioValue->setText ({}, juce::dontSendNotification);
        latencyValue->setText ({}, juce::dontSendNotification);
        return;
    }

    const auto playing = device->isPlaying();
    statusValue->setText (playing ? TRANS ("Audio Device is active") : TRANS ("Stopped"), juce::dontSendNotification);
    // Clears an error text left from a time without a device.
    statusValue->setTooltip ({});
    statusValue->setColour (juce::Label::textColourId, playing ? activeStatusColour : inactiveStatusColour);

    const auto ins = device->getActiveInputChannels();
    const auto outs = device->getActiveOutputChannels();

    ioValue->setText (juce::String (ins.getHighestBit() + 1) + TRANS (" inputs available, ")
                          + juce::String (ins.countNumberOfSetBits()) + TRANS (" activated") + "\n"
                          + juce::String (outs.getHighestBit() + 1) + TRANS (" outputs available, ")
                          + juce::String (outs.countNumberOfSetBits()) + TRANS (" activated"),
                      juce::dontSendNotification);

    // Latencies come in samples and are shown in milliseconds: 96 samples at 48000 Hz read "2.00
    // ms".
    const auto rate = rateOrDefault (device->getCurrentSampleRate());
    latencyValue->setText ("Inputs > Corvane: " + juce::String (device->getInputLatencyInSamples() * 1000.0 / rate, 2) + " ms\n"
                               + "Corvane > Outputs: " + juce::String (device->getOutputLatencyInSamples() * 1000.0 / rate, 2) + " ms",
                           juce::dontSendNotification);
}

//==============================================================================
void AudioDeviceSettingsPanel::resized()
{
    // The row height belongs to the page, so without that parent there is nothing to lay out by.
    auto* page = dynamic_cast<AudioHardwareOptionsComp*> (getParentComponent());

    if (page == nullptr)
        return;

    // Gaps are a quarter of the row height, and the controls start at 35 % of the width to leave
    // room for the attached labels. With a row height of 24 and a width of 1000, s is 6, x is 350
    // and w is 600.
    const int h = page->getItemHeight();
    const int s = h / 4;
    const int x = juce::roundToInt (getWidth() * 0.35);
    const int w = juce::roundToInt (getWidth() * 0.6);
    int y = 0;

    if (outputDeviceDropDown != nullptr)
    {
        auto row = juce::Rectangle<int> (x, y, w, h);

        if (testButton != nullptr)
        {
            // The width has to be fitted before it is read, since it decides how much of the row
            // is left for the box.
            testButton->changeWidthToFitText (h);
            testButton->setBounds (row.removeFromRight (testButton->getWidth()));
            row.removeFromRight (s);
        }

        outputDeviceDropDown->setBounds (row);
        y += h + s;
    }

    if (inputDeviceDropDown != nullptr)
    {
        auto row = juce::Rectangle<int> (x, y, w, h);
        // The meter takes the test button's width so that both device boxes end at the same edge,
        // which works because the output row is laid out first. Without that button it takes a
        // sixth of the row, 100 of 600 pixels.
        const auto meterWidth = testButton != nullptr ? testButton->getWidth() : w / 6;
        inputLevelMeter->setBounds (row.removeFromRight (meterWidth));
        row.removeFromRight (s);
        inputDeviceDropDown->setBounds (row);
        y += h + s;
    }

    y += 2 * s;

    if (sampleRateDropDown != nullptr)
    {
        sampleRateDropDown->setBounds (x, y, w, h);
        y += h + s;
    }

    if (bufferSizeDropDown != nullptr)
    {
        bufferSizeDropDown->setBounds (x, y, w, h);
        y += h + s;
    }

    y += s;

    if (showUIButton != nullptr || resetDeviceButton != nullptr)
    {
        // The buttons share one row, and the reset button moves to the left edge when it stands
        // alone.
        int buttonX = x;

        if (showUIButton != nullptr)
        {
            showUIButton->changeWidthToFitText (h);
            showUIButton->setTopLeftPosition (buttonX, y);
            buttonX += showUIButton->getWidth() + s;
        }

        if (resetDeviceButton != nullptr)
        {
            resetDeviceButton->changeWidthToFitText (h);
            resetDeviceButton->setTopLeftPosition (buttonX, y);
        }

        y += h + s;
    }

    // The status block has fixed sizes: captions are 150 wide, and the values start 8 pixels after
    // them, at 158.
    const int x0 = x / 4;
    const int y0 = y;
    statusLabel->setBounds (x0, y0, 150, 24);
    statusValue->setBounds (x0 + 158, y0, 272, 24);
    ioLabel->setBounds (x0, y0 + 40, 150, 24);
    ioValue->setBounds (x0 + 158, y0 + 40, 272, 32);
    latencyLabel->setBounds (x0, y0 + 80, 150, 24);
    latencyValue->setBounds (x0 + 158, y0 + 80, 272, 32);
    threadButton->setBounds (x0, y0 + 160, 120, 24);

    // A changed height calls this method once more from within; the height does not depend on the
    // old one, so the second pass arrives at the same value and the recursion ends.
    setSize (getWidth(), y0 + 200);
}

//==============================================================================
void AudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void AudioDeviceSettingsPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == nullptr)
        return;

    // Starting from the current setup keeps every field that the box in question does not touch.
    auto config = deviceManager.getAudioDeviceSetup();

    if (box == outputDeviceDropDown.get() || box == inputDeviceDropDown.get())
    {
        // Both boxes are read whichever one changed, and "none" becomes an empty name, which tells
        // the manager to use no device in that direction.
        if (outputDeviceDropDown != nullptr)
            config.outputDeviceName = outputDeviceDropDown->getSelectedId() < 0 ? juce::String()
                                                                                : outputDeviceDropDown->getText();

        if (inputDeviceDropDown != nullptr)
            config.inputDeviceName = inputDeviceDropDown->getSelectedId() < 0 ? juce::String()
                                                                              : inputDeviceDropDown->getText();

        // One device serves both directions here, so both names have to agree.
        if (! type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // The old channel selection belonged to the previous device, so the direction just chosen
        // goes back to the manager's default channels.
        if (box == inputDeviceDropDown.get())
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        applySetup (config, true);

        // For a combined type the output box chooses the inputs as well. Only a real error is
        // noted: passing on an empty text would erase one that applySetup() has just recorded.
        if (box == inputDeviceDropDown.get() || ! type.hasSeparateInputsAndOutputs())
            if (const auto error = openInputsOfAChosenDevice (deviceManager); error.isNotEmpty())
                noteDeviceError (error, true);

        // If the choice failed, the boxes go back to what is really open instead of showing the
        // device that was picked.
        showOpenDeviceInBoxes();
        refreshControlPanelButton();
        resized();
    }
    else if (box == sampleRateDropDown.get())
    {
        const auto id = sampleRateDropDown->getSelectedId();

        // Choosing the rate already in use must not restart the device.
        if (id > 0 && id != config.sampleRate)
        {
            config.sampleRate = id;
            applySetup (config, true);
        }
    }
    else if (box == bufferSizeDropDown.get())
    {
        const auto id = bufferSizeDropDown->getSelectedId();

        // The id is the size in samples; 0 means that nothing is selected.
        if (id > 0)
        {
            config.bufferSize = id;
            applySetup (config, true);
        }
    }
}

void AudioDeviceSettingsPanel::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    if (button == showUIButton.get())
    {
        // The device is reopened only when the driver's panel answers true; otherwise it keeps
        // running untouched.
        if (openDeviceControlPanel())
        {
            reopenDevice();

            if (auto* top = getTopLevelComponent())
                top->toFront (true);
        }
    }
    else if (button == testButton.get())
    {
        deviceManager.playTestSound();
    }
    else if (button == resetDeviceButton.get())
    {
        reopenDevice();
    }
    else if (button == threadButton.get())
    {
        // The setting has to be stored before the device closes and reopens, since the restart is
        // what picks it up.
        AppSettings::get().setValue (IDs::UseMoreThreads, threadButton->getToggleState());
        saveSettingsIfChanged();

        // The graph reads the switch when the device starts again. The pause lets the
        // old workers wind down; it runs on a timer, not in a nested message loop, so
        // that closing the dialog meanwhile cannot delete this panel under its own click.
        if (auto* core = dynamic_cast<AudioCore*> (&deviceManager))
            core->keepJackConnections();

        deviceManager.closeAudioDevice();
        // The flag hands the reopening to timerCallback() or to the destructor, whichever comes
        // first. The manager keeps its setup after a close, so reopenDevice() can still read it
        // then.
        reopenPending = true;
        startTimer (threadSwitchReopenDelayMs);
    }
}

void AudioDeviceSettingsPanel::timerCallback()
{
    // A timer repeats until it is stopped, and one reopening is wanted.
    stopTimer();

    // The flag is cleared before the device opens, so the destructor cannot reopen it a second
    // time.
    if (std::exchange (reopenPending, false))
        reopenDevice();
}

bool AudioDeviceSettingsPanel::openDeviceControlPanel()
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
        return false;

    // Lives until the function returns and so covers the whole call to the driver's panel.
    ModalBlocker blocker;
    return device->showControlPanel();
}

//==============================================================================
void AudioDeviceSettingsPanel::applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& config, bool showAlert)
{
    // The second argument marks the setup as the user's explicit choice, which the manager then
    // includes in its saved state.
    noteDeviceError (deviceManager.setAudioDeviceSetup (config, true), showAlert);
}

// Static because the page also calls it at a moment when it has no panel; setup and type are
// locals here, not the panel's members.
juce::String AudioDeviceSettingsPanel::openInputsOfAChosenDevice (juce::AudioDeviceManager& manager)
{
    // A device manager that has never opened a device gives an input device no channels
    // by default (an output device gets two), and the channel page cannot switch off the
    // last input: none active with an input device named means that default.
    auto setup = manager.getAudioDeviceSetup();
    auto* device = manager.getCurrentAudioDevice();
    auto* type = manager.getCurrentDeviceTypeObject();

    // A type without separate inputs opens its default device as an output only.
    if (type != nullptr && ! type->hasSeparateInputsAndOutputs())
        setup.inputDeviceName = setup.outputDeviceName;

    // Leaves alone a setup without an input device, one where some input is already active, and a
    // device that did not open.
    if (setup.inputDeviceName.isEmpty() || ! setup.inputChannels.isZero() || device == nullptr)
        return {};

    const auto available = juce::jmin (device->getInputChannelNames().size(), InputChecks::maxChannels);

    if (available <= 0)
        return {};

    // With the default flag still set, the manager would replace the channels chosen below with
    // its own default. A device naming 2 inputs gets bits 0 and 1.
    setup.useDefaultInputChannels = false;
    setup.inputChannels.setRange (0, available, true);
    return manager.setAudioDeviceSetup (setup, true);
}

// The setup is copied before the close and handed back unchanged, so this serves an open device as
// well as one the thread switch has already closed.
void AudioDeviceSettingsPanel::reopenDevice()
{
    // As the device manager's own restart, but the device's answer is kept.
    const auto config = deviceManager.getAudioDeviceSetup();
    auto* core = dynamic_cast<AudioCore*> (&deviceManager);

    // connections from before a close on a timer (the thread switch) are kept already
    if (core != nullptr && deviceManager.getCurrentAudioDevice() != nullptr)
        core->keepJackConnections();

    deviceManager.closeAudioDevice();

    // With no device named in either direction there is nothing to open, and the manager stays
    // closed.
    if (config.outputDeviceName.isEmpty() && config.inputDeviceName.isEmpty())
        return;

    // Unlike applySetup(), this does not count as a new choice by the user, and an error appears
    // in the log and the status line without an alert.
    noteDeviceError (deviceManager.setAudioDeviceSetup (config, false), false);

    // Connections can be restored only after the attempt to open, because they need the device's
    // ports to exist again.
    if (core != nullptr)
        core->restoreJackConnections();

    // Reopening with an unchanged setup sends nothing; the views of the device should
    // still see the new state.
    deviceManager.sendChangeMessage();
}

void AudioDeviceSettingsPanel::noteDeviceError (const juce::String& error, bool showAlert)
{
    // An empty text is stored too: it clears the previous error after a success and leaves the
    // label to the next refresh.
    lastError = error;

    if (error.isEmpty())
        return;

    writeToDebugLog ("Audio device error: " + error);

    if (showAlert)
    {
        if (setup.prompts != nullptr)
            setup.prompts->showWarning (TRANS (errorAlertTitle), error);
        else
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS (errorAlertTitle), error);
    }

    // Shows the failure at once instead of waiting for a change message. The text appears only
    // when no device is open; otherwise the label goes on giving the device's state.
    updateStatusLabels();
}
