/*
 * Shows the auto-save switch, interval and copy count, filled from the application settings when
 * the page is built. A change by the user runs through the control's callback, which stores the
 * new value in AppSettings and then has applyToAutoSave() notify the open project's auto-saver.
 * Storing comes first because applySettings() is handed no values. With no project open, only the
 * stored setting changes.
 */
#include "ui/AutoSaveOptions.h"

#include "app/AutoSave.h"
#include "app/DataModule.h"
#include "app/QvProject.h"
#include "engine/AppSettings.h"
#include "engine/Identifiers.h"
#include "ui/OrvelleLookAndFeel.h"

AutoSaveOptions::AutoSaveOptions (DataModule& dm)
    : dataModule (dm)
{
    setName ("AutoSaveOptions");

    autoSaveButton.setName ("autoSaveButton");
    autoSaveButton.setButtonText (juce::translate ("Enable Auto Save"));
    autoSaveButton.addListener (this);
    addAndMakeVisible (autoSaveButton);

    auto setUpLabel = [this] (juce::Label& label, const char* name, const char* text)
    {
        label.setName (name);
        label.setText (juce::translate (text), juce::dontSendNotification);
        label.setFont (OrvelleLookAndFeel::makeFont (15.0f));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
        addAndMakeVisible (label);
    };

    auto setUpSlider = [this] (juce::Slider& slider, const char* name, double maximum)
    {
        slider.setName (name);
        slider.setRange (1.0, maximum, 1.0);
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
        slider.addListener (this);
        addAndMakeVisible (slider);
    };

    setUpLabel (lblInterval, "lblInterval", "Save interval (Minutes)");
    setUpSlider (sliderInterval, "sliderInterval", 60.0);
    setUpLabel (lblCopies, "lblCopies", "Number of copies");
    setUpSlider (sliderCopyCount, "sliderCopyCount", 10.0);

    setSize (600, 400);

    auto& settings = AppSettings::get();
    // The listeners are already attached, so dontSendNotification keeps these loads from being
    // written back like user changes. A stored number outside a slider's range is shown clamped:
    // an interval of 90 appears as 60, while the setting stays 90 until the slider is moved.
    autoSaveButton.setToggleState (settings.getBoolValue (IDs::autoSaveEnable, AutoSave::enabledByDefault),
                                   juce::dontSendNotification);
    sliderInterval.setValue (settings.getIntValue (IDs::autoSaveInterval, AutoSave::defaultIntervalMinutes),
                             juce::dontSendNotification);
    sliderCopyCount.setValue (settings.getIntValue (IDs::autoSaveCount, AutoSave::defaultBackupCount),
                              juce::dontSendNotification);
}

AutoSaveOptions::~AutoSaveOptions() = default;

// True means the switch itself was flipped and passes its state on; false means only a number
// changed.
void AutoSaveOptions::applyToAutoSave (bool switchedOnOrOff)
{
    auto* project = dataModule.getProject();

    if (project == nullptr)
        return;

    if (switchedOnOrOff)
        project->getAutoSave().setEnabled (autoSaveButton.getToggleState());
    else
        project->getAutoSave().applySettings();
}

void AutoSaveOptions::buttonClicked (juce::Button* button)
{
    if (button != &autoSaveButton)
        return;

    // A toggle button flips its state before it calls its listeners, so this reads the new state.
    AppSettings::get().setValue (IDs::autoSaveEnable, autoSaveButton.getToggleState());
    applyToAutoSave (true);
}

void AutoSaveOptions::sliderValueChanged (juce::Slider* slider)
{
    // The slider moves in steps of 1.0 from 1.0, so the cast to int drops no fraction.
    if (slider == &sliderInterval)
        AppSettings::get().setValue (IDs::autoSaveInterval, (int) sliderInterval.getValue());
    else if (slider == &sliderCopyCount)
        AppSettings::get().setValue (IDs::autoSaveCount, (int) sliderCopyCount.getValue());
    else
        return;

    applyToAutoSave (false);
}

void AutoSaveOptions::resized()
{
    const auto w = getWidth();
    autoSaveButton.setBounds (2, 0, 158, 24);
    lblInterval.setBounds (2, 24, w - 2, 24);
    sliderInterval.setBounds (2, 48, 150, 24);
    lblCopies.setBounds (2, 80, w - 2, 24);
    sliderCopyCount.setBounds (2, 104, 150, 24);
}
