/*
 * Builds an options page whose controls write to the application settings as soon as they change.
 * A static table describes the switches, and switches[i] belongs to table entry i in loading,
 * storing, lookup and layout alike, so the two must keep the same order. The constructor creates
 * the controls and registers itself as their listener before loadSettings() fills them in, because
 * loading some switches also stores them through buttonClicked().
 */
#include "ui/GenericProgramOptions.h"

#include "engine/AppSettings.h"
#include "engine/Identifiers.h"
#include "engine/PluginSnapshot.h"
#include "engine/TempoTapper.h"
#include "ui/OptionsDialog.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

const std::vector<GenericProgramOptions::Switch>& GenericProgramOptions::getSwitches()
{
    // A new entry gets its button, loading and storing from the loops below, but its last number,
    // the top of its row, has to be chosen by hand.
    static const std::vector<Switch> table {
        { "confirmPlugSnapUpdate", "Confirm Update Of Plugin Snapshots", "Ask for confirmation before updating plugin snapshots",
          IDs::PluginSnapshotConfirm, PluginSnapshot::confirmUpdateByDefault, true, 16 },
        { "confirmPluginReplacement", "Confirm Replacement Of Plugin", "Ask for confirmation before replacing plugins",
          IDs::PluginReplacementConfirm, true, true, 39 },
        { "promtSaveCheck", "Show Save Project dialog when closing project", "Ask to save the current project before closing it.",
          IDs::ShowSaveDialogOnClose, true, true, 63 },
        { "openLastProject", "Open last project on startup", "Re-open the last loaded project when the Corvane starts",
          IDs::OpenProjectOnStartup, false, false, 88 },
        { "showToolTips", "Show Tool Tips", "Un-check this to get rid of tips like these",
          IDs::EnableToolTips, true, true, 109 },
        { "resetAudioDevice", "Reset the audio device after project load", nullptr,
          IDs::RestAudioOnProjectLoad, true, true, 133 },
        { "openPluginWindows", "Open Plugin Editor When Adding New Plugin", "Open plugin window after adding a plugin to the project",
          IDs::OpenPluginWindowWhenAddingPlugin, true, false, 158 }
    };

    return table;
}

GenericProgramOptions::GenericProgramOptions()
{
    setName ("GenericProgramOptions");

    for (auto& s : getSwitches())
    {
        auto* toggle = switches.add (std::make_unique<juce::ToggleButton>());
        toggle->setName (s.componentName);
        toggle->setButtonText (juce::translate (s.text));

        // A null tooltip means none, and must not reach translate().
        if (s.tooltip != nullptr)
            toggle->setTooltip (juce::translate (s.tooltip));

        toggle->setColour (juce::ToggleButton::textColourId, ThemeColours::text);
        toggle->addListener (this);
        addAndMakeVisible (toggle);
    }

    auto setUpLabel = [this] (juce::Label& label, const char* name, const juce::String& text)
    {
        OptionsDialog::styleCaption (label, name, text);
        addAndMakeVisible (label);
    };

    setUpLabel (tapLabel, "tapLabel", juce::translate ("Tempo Tap:") + "\n"
                                          + juce::translate ("Number of taps to use when calculating tempo"));

    // At least one tap interval, or the tap tempo has nothing to average.
    tapSlider.setName ("new slider");
    tapSlider.setRange (TempoTapper::minMaxTaps, 100, 1);
    // The tap count moves in whole steps, as it is stored as an integer.
    tapSlider.setSliderStyle (juce::Slider::IncDecButtons);
    tapSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
    tapSlider.setTooltip (juce::translate ("When using the tempo tap function the tempo is calculated from the average of "
                                           "multiple taps. You can set the number of taps to use here"));
    tapSlider.addListener (this);
    addAndMakeVisible (tapSlider);

    setUpLabel (scaleLabel, "scaleLabel", juce::translate ("Scale User Interface:"));

    scaleSlider.setName ("scaleSlider");
    scaleSlider.setRange (0.6, 1.5, 0.05);
    scaleSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    scaleSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
    scaleSlider.setTooltip (juce::translate ("Scales the user interface"));
    scaleSlider.addListener (this);
    addAndMakeVisible (scaleSlider);

    // Needs the full set of buttons and their listeners in place.
    loadSettings();
    // Setting the size calls resized(), which reaches for each switch by its table index, so it
    // comes after they are made.
    setSize (600, 400);
}

GenericProgramOptions::~GenericProgramOptions() = default;

juce::ToggleButton* GenericProgramOptions::getSwitch (const juce::String& key) const
{
    auto& table = getSwitches();

    // Compares settings keys, not component names; an unknown key gives null.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].key == key)
            return switches[(int) i];

    return nullptr;
}

void GenericProgramOptions::loadSettings()
{
    auto& settings = AppSettings::get();
    auto& table = getSwitches();

    // With notification, JUCE calls buttonClicked() only if the state changes. A new button is
    // off, so a value that loads as on is written to the settings, while one that loads as off
    // writes nothing. For example, with no stored ShowSaveDialogOnClose the default true is stored
    // when the page opens.
    for (size_t i = 0; i < table.size(); ++i)
        switches[(int) i]->setToggleState (settings.getBoolValue (table[i].key, table[i].defaultValue),
                                           table[i].storedOnOpening ? juce::sendNotification
                                                                    : juce::dontSendNotification);

    // Silent, so that opening the page neither stores the tap count nor rescales the interface.
    tapSlider.setValue (settings.getIntValue (IDs::MaxTapCount, TempoTapper::defaultMaxTaps), juce::dontSendNotification);
    // Shows the scale in effect on the desktop rather than the stored one.
    scaleSlider.setValue (juce::Desktop::getInstance().getGlobalScaleFactor(), juce::dontSendNotification);
}

void GenericProgramOptions::saveSettingsNow()
{
    // Only a PropertiesFile can be written to disk; with any other property set the value just
    // stays in memory.
    if (auto* file = dynamic_cast<juce::PropertiesFile*> (&AppSettings::get()))
        file->saveIfNeeded();
}

void GenericProgramOptions::buttonClicked (juce::Button* button)
{
    // Any button that is not one of the switches gives -1 here, including one that is no toggle
    // button.
    const auto index = switches.indexOf (dynamic_cast<juce::ToggleButton*> (button));

    if (index < 0)
        return;

    AppSettings::get().setValue (getSwitches()[(size_t) index].key, button->getToggleState());
    saveSettingsNow();
}

void GenericProgramOptions::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &scaleSlider)
    {
        // The desktop keeps its scale as a float. Compared as a double, a value such as 0.65 would
        // look changed each time.
        const auto scale = (float) scaleSlider.getValue();
        auto& desktop = juce::Desktop::getInstance();

        if (desktop.getGlobalScaleFactor() != scale)
            desktop.setGlobalScaleFactor (scale);

        // Stored and saved even when the desktop already had this scale.
        AppSettings::get().setValue (IDs::UiScaleFactor, scaleSlider.getValue());
        saveSettingsNow();
    }
    else if (slider == &tapSlider)
    {
        // The file's own delayed save writes this one.
        AppSettings::get().setValue (IDs::MaxTapCount, juce::roundToInt (tapSlider.getValue()));
    }
}

void GenericProgramOptions::resized()
{
    const auto w = getWidth();
    auto& table = getSwitches();

    // Rows are 24 high at fixed heights: the last starts at 158 and ends at 182, above the tap
    // label at 211.
    for (size_t i = 0; i < table.size(); ++i)
        switches[(int) i]->setBounds (3, table[i].y, w - 6, 24);

    tapLabel.setBounds (2, 211, 432, 32);
    tapSlider.setBounds (8, 247, 128, 24);
    scaleLabel.setBounds (2, 286, 150, 24);
    // The one control besides the switches that follows the width: 600 gives 583, so it ends at
    // 590.
    scaleSlider.setBounds (7, 304, juce::roundToInt (0.9714 * w), 24);
}
