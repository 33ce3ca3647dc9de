/*
 * Lets the user switch between audio device types and hosts one settings panel for the current
 * type. Both the first build and the manager's change messages go through updateAllControls(),
 * which replaces the panel only when the type differs or no panel exists. Choosing a type removes
 * the old panel, switches the manager, opens the inputs and then builds the new panel. The page
 * sets the panel's position and width, while the panel works out its own height.
 */
#include "ui/AudioHardwareOptionsComp.h"

#include "engine/DebugLog.h"
#include "ui/AudioDeviceSettingsPanel.h"

AudioHardwareOptionsComp::AudioHardwareOptionsComp (juce::AudioDeviceManager& manager, UserPrompts* userPrompts)
    : deviceManager (manager),
      prompts (userPrompts)
{
    const auto& types = deviceManager.getAvailableDeviceTypes();

    // With a single type there is nothing to choose, so no box is made and updateAllControls()
    // uses index 0.
    if (types.size() > 1)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox>();
        deviceTypeDropDown->setName ("deviceTypeDropDown");

        // The id is the place in the manager's list plus one, so the third type has id 3 even if
        // an unnamed one before it was skipped.
        for (int i = 0; i < types.size(); ++i)
            if (types[i]->getTypeName().isNotEmpty())
                deviceTypeDropDown->addItem (types[i]->getTypeName(), i + 1);

        addAndMakeVisible (*deviceTypeDropDown);
        deviceTypeDropDown->addListener (this);

        deviceTypeDropDownLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio device type:"));
        deviceTypeDropDownLabel->setJustificationType (juce::Justification::centredRight);
        deviceTypeDropDownLabel->attachToComponent (deviceTypeDropDown.get(), true);
    }

    deviceManager.addChangeListener (this);
    updateAllControls();
}

AudioHardwareOptionsComp::~AudioHardwareOptionsComp()
{
    // No change message may arrive while the parts go away. The panel's destructor may still
    // reopen the device, so the manager has to outlive this page.
    deviceManager.removeChangeListener (this);
    audioDeviceSettingsComp.reset();
    deviceTypeDropDownLabel.reset();
    deviceTypeDropDown.reset();
}

void AudioHardwareOptionsComp::updateAllControls()
{
    writeToDebugLog ("updateAllControls");

    const auto currentType = deviceManager.getCurrentAudioDeviceType();

    if (deviceTypeDropDown != nullptr)
    {
        // Id 0 means no selection. A current type missing from the box then gives index -1 below,
        // for which the list returns null, and no panel is built.
        int id = 0;

        for (int i = 0; i < deviceTypeDropDown->getNumItems(); ++i)
            if (deviceTypeDropDown->getItemText (i) == currentType)
                id = deviceTypeDropDown->getItemId (i);

        deviceTypeDropDown->setSelectedId (id, juce::dontSendNotification);
    }

    // A panel for the same type stays, since it listens to the manager itself and refreshes on its
    // own.
    if (audioDeviceSettingsComp == nullptr || audioDeviceSettingsCompType != currentType)
    {
        audioDeviceSettingsCompType = currentType;
        audioDeviceSettingsComp.reset();

        const auto index = deviceTypeDropDown != nullptr ? deviceTypeDropDown->getSelectedId() - 1 : 0;

        if (auto* type = deviceManager.getAvailableDeviceTypes()[index])
        {
            writeToDebugLog ("AA");

            // The excluded device names are not set here, so the platform's default list applies.
            AudioDeviceSettingsPanel::SetupDetails details;
            details.manager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;
            details.prompts = prompts;

            writeToDebugLog ("BB");

            // The manager owns the type; the panel keeps only a reference to it.
            audioDeviceSettingsComp = std::make_unique<AudioDeviceSettingsPanel> (*type, details);
            addAndMakeVisible (*audioDeviceSettingsComp);

            writeToDebugLog ("CC");

            // Has to follow addAndMakeVisible(), because the panel lays itself out only when this
            // page is its parent.
            audioDeviceSettingsComp->updateAllControls();

            writeToDebugLog ("DD");
        }
    }

    resized();
}

void AudioHardwareOptionsComp::comboBoxChanged (juce::ComboBox* box)
{
    if (box != deviceTypeDropDown.get() || box == nullptr)
        return;

    writeToDebugLog ("Device Type Box Change");

    auto* type = deviceManager.getAvailableDeviceTypes()[box->getSelectedId() - 1];

    if (type == nullptr)
        return;

    writeToDebugLog ("a");
    // The panel goes before the type changes, so a reopening still pending from its thread switch
    // is carried out with the old type.
    audioDeviceSettingsComp.reset();
    deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);

    // The type opens its default devices; their inputs open as a chosen input's do.
    AudioDeviceSettingsPanel::openInputsOfAChosenDevice (deviceManager);
    writeToDebugLog ("b");

    // Builds the new panel now instead of waiting for the manager's change message.
    updateAllControls();
    writeToDebugLog ("c");
}

void AudioHardwareOptionsComp::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void AudioHardwareOptionsComp::resized()
{
    const int h = itemHeight;
    // The same shares of the width as in the panel, so the type box lines up with the boxes below
    // it.
    const int x = juce::roundToInt (getWidth() * 0.35);
    const int w = juce::roundToInt (getWidth() * 0.6);
    const int budget = 3000;
    int top = 15;

    if (deviceTypeDropDown != nullptr)
    {
        deviceTypeDropDown->setBounds (x, top, w, h);
        // The gap is three quarter rows: a height of 24 moves the panel down by 24 + 18 = 42.
        top += h + 3 * (h / 4);
    }

    if (audioDeviceSettingsComp != nullptr)
    {
        // The panel chooses its own height from its layout at the page's width.
        audioDeviceSettingsComp->setBounds (0, top, getWidth(), audioDeviceSettingsComp->getHeight());
        // Called directly because setBounds() skips it when the size is unchanged, although the
        // panel's controls may have changed. It sets the panel's height, which the next call
        // reads.
        audioDeviceSettingsComp->resized();
        audioDeviceSettingsComp->setBounds (0, top, getWidth(),
                                            juce::jmin (audioDeviceSettingsComp->getHeight(), budget - (top - 15)));
    }
}
