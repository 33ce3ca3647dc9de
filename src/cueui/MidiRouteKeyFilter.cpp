/*
 * Binds the key-zone and filter tabs to one MIDI route cue and lets two toggles set what that cue
 * recalls. updateFromCue() hands both tabs the cue's own properties object, so their edits land in
 * the cue directly, while the toggles write through buttonClicked(). When the cue is gone or of
 * another type, getRouteCue() gives null and its callers do nothing.
 */
#include "cueui/MidiRouteKeyFilter.h"

#include "cues/MidiRouteCue.h"
#include "ui/ThemeColours.h"

MidiRouteKeyFilter::MidiRouteKeyFilter (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    keyZoneTab.useGlobalLearn (dataModule);
    filterTab.useDialogsOf (dataModule);

    filterRecallToggle.setButtonText (TRANS ("Filter"));
    filterRecallToggle.setTooltip (TRANS ("When green, the filter  will be recalled in the cue"));
    zonesRecallToggle.setButtonText (TRANS ("Key-Zones"));
    zonesRecallToggle.setTooltip (TRANS ("When green, Key-zones will be recalled in the cue"));

    for (auto* toggle : { &filterRecallToggle, &zonesRecallToggle })
    {
        toggle->setColour (juce::ToggleButton::textColourId, ThemeColours::text);
        toggle->addListener (this);
    }

    for (auto* c : std::initializer_list<juce::Component*> { &keyZoneTab, &filterTab, &filterRecallToggle, &zonesRecallToggle })
        addAndMakeVisible (c);

    updateFromCue();
    setSize (600, 400);
}

MidiRouteKeyFilter::~MidiRouteKeyFilter()
{
    // The flag limits removal to a registration that updateFromCue() really made.
    if (auto* c = getRouteCue(); c != nullptr && listeningToProperties)
        c->getMidiProperties().removeChangeListener (this);
}

MidiRouteCue* MidiRouteKeyFilter::getRouteCue() const
{
    return dynamic_cast<MidiRouteCue*> (cue.get());
}

void MidiRouteKeyFilter::updateFromCue()
{
    auto* c = getRouteCue();

    if (c == nullptr)
        return;

    // The tabs edit the cue's properties in place; they ask whether the cue is still there.
    juce::WeakReference<Cue> owner (c);
    const auto cueAlive = [owner] { return owner.get() != nullptr; };
    auto& properties = c->getMidiProperties();

    filterTab.setMidiProperties (&properties, cueAlive);

    // updateFromCue() runs again on later changes; the flag keeps this to one registration.
    if (! listeningToProperties)
    {
        properties.addChangeListener (this);
        listeningToProperties = true;
    }

    keyZoneTab.setMidiProperties (&properties, cueAlive);

    // Without dontSendNotification a refresh would come back through buttonClicked() and write to
    // the cue.
    zonesRecallToggle.setToggleState (c->getRecallZones(), juce::dontSendNotification);
    filterRecallToggle.setToggleState (c->getRecallFilters(), juce::dontSendNotification);
}

void MidiRouteKeyFilter::buttonClicked (juce::Button* button)
{
    auto* c = getRouteCue();

    if (c == nullptr)
        return;

    if (button == &filterRecallToggle)
        c->setRecallFilters (filterRecallToggle.getToggleState());
    else if (button == &zonesRecallToggle)
        c->setRecallZones (zonesRecallToggle.getToggleState());
}

void MidiRouteKeyFilter::resized()
{
    const int w = getWidth();
    // At a width of 600 each tab is 294 wide and the second starts at 300, leaving a gap of 6.
    const int tabWidth = juce::roundToInt (0.4908 * w);
    const int half = juce::roundToInt (0.5 * w);

    keyZoneTab.setBounds (0, 2, tabWidth, 88);
    filterTab.setBounds (half, 2, tabWidth, 88);
    filterRecallToggle.setBounds (half, 88, 64, 24);
    zonesRecallToggle.setBounds (8, 88, 96, 24);
}
