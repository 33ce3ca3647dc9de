/*
 * Shows a key zone's state and its two limits, and starts or cancels learning either limit from a
 * played note. The toggle state of the two learn buttons tells the tab whether a learn is running:
 * it is read on a click and in the destructor. The tab itself only ever switches these buttons off
 * and hands the clicked one to the zone when a learn starts. Where the notes come from is decided
 * by chooseLearner at that moment, so useGlobalLearn must be called before the click. Changes to
 * the zone appear when refresh is next called.
 */
#include "pluginwindows/MidiKeyZoneTab.h"

#include "app/DataModule.h"
#include "engine/MidiHandler.h"
#include "ui/CorvaneIcons.h"
#include "ui/OrvelleLookAndFeel.h"

MidiKeyZoneTab::MidiKeyZoneTab()
{
    keyZoneButton.setTooltip (TRANS ("Turn Key Zones On/Off"));
    keyZoneButton.setOnColour (juce::Colour (0xff99eb3f));
    // The click handler works out the new state from the zone, so the button must not flip by
    // itself.
    keyZoneButton.setClickingTogglesState (false);
    keyZoneButton.setImages (CorvaneIcons::createDrawable (CorvaneIcons::Id::power, juce::Colours::black).get());

    keyZoneLabel.setText (TRANS ("Key Zone"), juce::dontSendNotification);
    keyZoneLabel.setTooltip (TRANS ("Define a range of notes that go to this plugin"));
    keyZoneLabel.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    keyZoneLabel.setColour (juce::Label::textColourId, juce::Colours::white);

    labelActiveZone.setFont (OrvelleLookAndFeel::makeFont (17.0f));
    labelActiveZone.setColour (juce::Label::textColourId, juce::Colours::white);

    keyZoneStartButton.setName ("keyZoneStartButton");
    keyZoneStartButton.setTooltip (TRANS ("Set the lower not of the zone using MIDI Learn"));
    keyZoneStartButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    keyZoneStartButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff9aff44));

    keyZoneEndButton.setName ("keyZoneEndButton");
    keyZoneEndButton.setTooltip (TRANS ("Set the upper note of the zone using MIDI Learn"));
    keyZoneEndButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    keyZoneEndButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff9aff44));

    keyZoneClearButton.setName ("keyZoneClearButton");
    keyZoneClearButton.setTooltip (TRANS ("Reset the key zone"));

    for (auto* b : std::initializer_list<juce::Button*> { &keyZoneButton, &keyZoneStartButton, &keyZoneEndButton, &keyZoneClearButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    addAndMakeVisible (keyZoneLabel);
    addAndMakeVisible (labelActiveZone);
    setSize (233, 80);
}

MidiKeyZoneTab::~MidiKeyZoneTab()
{
    // The zone is reached through the binding, so when that yields no properties there is nothing
    // to stop and the rest is skipped.
    if (auto* properties = binding.get())
    {
        auto& zone = properties->getKeyZone();

        // The zone was given a pointer to one of these buttons when the learn started, so learning
        // has to end while the buttons still exist.
        if (keyZoneStartButton.getToggleState() || keyZoneEndButton.getToggleState())
            zone.stopLearning();

        // In global mode the learner belongs to the MIDI handler, not to the properties, so the
        // zone is detached from it too, whether or not a learn button is on.
        if (globalLearn && dataModule != nullptr)
            dataModule->getMidiHandler().getLearner().detachLearner (&zone);
    }
}

void MidiKeyZoneTab::setMidiProperties (MidiProperties* properties, std::function<bool()> isOwnerAlive)
{
    binding.bind (properties, std::move (isOwnerAlive));
    refresh();
}

void MidiKeyZoneTab::setProcessor (QvProcessorBase* processor)
{
    binding.bind (processor);
    refresh();
}

void MidiKeyZoneTab::useGlobalLearn (DataModule* dm)
{
    // Null switches back to learning from the properties' own sender.
    globalLearn = dm != nullptr;
    dataModule = dm;
}

void MidiKeyZoneTab::setExpanded (bool expanded)
{
    // The collapsed height of 30 puts the learn and clear buttons, at y 56, outside the bounds;
    // they aren't hidden one by one.
    setSize (getWidth(), expanded ? 80 : 30);
}

juce::String MidiKeyZoneTab::getNoteName (int note)
{
    // The note is limited first, so 130 reads as G9, like 127. Sharps are used and middle C counts
    // as octave 4: 61 gives 61 / 12 = 5, less 1, hence "C#4".
    return juce::MidiMessage::getMidiNoteName (juce::jlimit (0, 127, note), true, true, 4);
}

void MidiKeyZoneTab::refresh()
{
    auto* properties = binding.get();

    if (properties == nullptr)
    {
        // Without properties no learn can be followed, so both learn buttons also go back to their
        // idle state and text.
        setExpanded (false);
        keyZoneButton.setToggleState (false, juce::dontSendNotification);
        keyZoneStartButton.setToggleState (false, juce::dontSendNotification);
        keyZoneStartButton.setButtonText (TRANS ("Set Lower"));
        keyZoneEndButton.setToggleState (false, juce::dontSendNotification);
        keyZoneEndButton.setButtonText (TRANS ("Set Upper"));
        return;
    }

    // The learn buttons are left alone in this branch, so a refresh in the middle of a learn
    // doesn't disturb them.
    const auto& zone = properties->getKeyZone();
    setExpanded (zone.isEnabled());
    keyZoneButton.setToggleState (zone.isEnabled(), juce::dontSendNotification);
    labelActiveZone.setText (getNoteName (zone.getLowerNote()) + " - " + getNoteName (zone.getUpperNote()),
                             juce::dontSendNotification);
}

MidiLearnerSender* MidiKeyZoneTab::chooseLearner (MidiProperties& properties)
{
    if (globalLearn && dataModule != nullptr)
    {
        auto& handler = dataModule->getMidiHandler();
        // The shared learner is connected to the inputs each time, before it is handed out, so
        // that notes can reach it once the learn starts.
        handler.connectLearnerToInputs();
        return &handler.getLearner();
    }

    return &properties.getLearnSender();
}

void MidiKeyZoneTab::toggleLearn (juce::TextButton& button, juce::TextButton& other, int mode)
{
    auto* properties = binding.get();

    if (properties == nullptr)
        return;

    auto& zone = properties->getKeyZone();

    // A lit button means a learn is running, so a second click cancels it instead of starting
    // another.
    if (button.getToggleState())
    {
        zone.stopLearning();

        // A learn started on another processor's zone leaves the button to us.
        button.setToggleState (false, juce::dontSendNotification);
        button.setButtonText (TRANS (&button == &keyZoneStartButton ? "Set Lower" : "Set Upper"));
        // The zone has a single learn, which was just stopped, so the other button can't stay lit
        // either.
        other.setToggleState (false, juce::dontSendNotification);
        return;
    }

    // The mode tells the zone which limit the note sets. This is also reached while the other
    // button is lit, in which case the zone is asked to start the new learn without a stop from
    // here.
    zone.startLearning (mode, &button, chooseLearner (*properties));
}

void MidiKeyZoneTab::buttonClicked (juce::Button* button)
{
    auto* properties = binding.get();

    if (properties == nullptr)
        return;

    auto& zone = properties->getKeyZone();

    if (button == &keyZoneButton)
    {
        // The new state is taken from the zone and not from the button, which may lag behind until
        // the next refresh.
        zone.setEnabled (! zone.isEnabled(), true);
    }
    else if (button == &keyZoneClearButton)
    {
        zone.reset();
    }
    else if (button == &keyZoneStartButton)
    {
        // The clicked button goes first and its partner second; toggleLearn picks the idle text by
        // comparing the first with keyZoneStartButton.
        toggleLearn (keyZoneStartButton, keyZoneEndButton, MidiKeyZone::learnLowerNote);
    }
    else if (button == &keyZoneEndButton)
    {
        toggleLearn (keyZoneEndButton, keyZoneStartButton, MidiKeyZone::learnUpperNote);
    }
}

void MidiKeyZoneTab::resized()
{
    const int w = getWidth();

    keyZoneButton.setBounds (4, 1, 25, 25);
    keyZoneLabel.setBounds (28, 1, 150, 25);
    labelActiveZone.setBounds (0, 29, 95, 24);
    keyZoneStartButton.setBounds (5, 56, 65, 22);
    keyZoneEndButton.setBounds (72, 56, 65, 22);
    // Follows the right edge, while the two learn buttons keep fixed places on the left, 2 pixels
    // apart.
    keyZoneClearButton.setBounds (w - 64, 56, 60, 22);
}

void MidiKeyZoneTab::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff6e7078));
    // Drawn at y 28 and 29, so the line is still visible when the tab is collapsed to 30.
    g.fillRect (4, 28, getWidth() - 4, 2);
}
