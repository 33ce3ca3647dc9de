/*
 * Shows and edits the transposition, channel change and on/off state of whatever MIDI properties
 * the binding currently yields. User input goes from a callback through binding.get() into a
 * setter of the modifiers. The power button and the channel label are not touched on that path:
 * refresh() copies the model back into the controls, and it runs after a bind or when the owner
 * calls it. The pointer from binding.get() may turn null between two calls, so the handlers fetch
 * it again and test it.
 */
#include "pluginwindows/MidiModifiersTab.h"
#include "pluginwindows/edPluginMidiRouting.h"

#include "ui/CorvaneIcons.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"
#include "ui/WidgetPrompts.h"

namespace
{
    /** Up and down arrows, for the transposition. */
    std::unique_ptr<juce::Drawable> makeTransposeIcon()
    {
        juce::Path p;
        // The up arrow covers y 1 to 10 and the down arrow y 14 to 23, which leaves a gap of 4
        // units; drawWithin() scales the pair in paint().
        p.addTriangle (10.0f, 1.0f, 18.0f, 10.0f, 2.0f, 10.0f);
        p.addTriangle (2.0f, 14.0f, 18.0f, 14.0f, 10.0f, 23.0f);
        auto icon = std::make_unique<juce::DrawablePath>();
        icon->setPath (p);
        icon->setFill (juce::Colour (0xffe4e4e4));
        return icon;
    }
}

MidiModifiersTab::MidiModifiersTab()
{
    edPluginMidiRouting::styleLabel (midiModifiersLabel, juce::Colours::white);
    edPluginMidiRouting::styleLabel (transposeLabel, juce::Colour (0xffe4e4e4));
    edPluginMidiRouting::styleLabel (channelChangeLabelLabel, juce::Colour (0xffe4e4e4));
    edPluginMidiRouting::styleLabel (channelChangeLabel, juce::Colours::white);
    channelChangeLabel.setTooltip (TRANS ("Change the incoming MIDI channel"));
    // The tab listens to the presses on both labels, so the caption opens the channel menu as well
    // as the number does.
    channelChangeLabel.addMouseListener (this, false);
    channelChangeLabelLabel.addMouseListener (this, false);

    transposeSlider.setSliderStyle (juce::Slider::IncDecButtons);
    transposeSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 30, 18);
    // The step of 1.0 keeps to whole semitones, up to four octaves (4 x 12 = 48) either way.
    transposeSlider.setRange (-48.0, 48.0, 1.0);
    transposeSlider.setTooltip (TRANS ("Transpose notes up or down (In semi-tones)"));
    transposeSlider.addListener (this);

    modifiersButton.setTooltip (TRANS ("Turn Midi Midi Modifiers On/Off"));
    // A click leaves the button's own state alone: buttonClicked() writes the model, and the
    // toggle state follows in refresh().
    modifiersButton.setClickingTogglesState (false);
    modifiersButton.setOnColour (juce::Colour (0xff99eb3f));
    modifiersButton.setImages (CorvaneIcons::createDrawable (CorvaneIcons::Id::power, juce::Colours::black).get());
    modifiersButton.addListener (this);

    for (auto* c : std::initializer_list<juce::Component*> { &midiModifiersLabel, &transposeLabel, &transposeSlider,
                                                             &channelChangeLabelLabel, &channelChangeLabel, &modifiersButton })
        addAndMakeVisible (c);

    transposeIcon = makeTransposeIcon();
    channelIcon = CorvaneIcons::createDrawable (CorvaneIcons::Id::midi, juce::Colour (0xffe4e4e4));

    setSize (233, 80);
}

MidiModifiersTab::~MidiModifiersTab()
{
    // The labels are members and are destroyed only after this body, so they can still be reached
    // here.
    channelChangeLabel.removeMouseListener (this);
    channelChangeLabelLabel.removeMouseListener (this);
}

void MidiModifiersTab::setMidiProperties (MidiProperties* properties, std::function<bool()> isOwnerAlive)
{
    // A null pointer is allowed and unbinds the tab; the refresh then folds it up.
    binding.bind (properties, std::move (isOwnerAlive));
    refresh();
}

void MidiModifiersTab::setProcessor (QvProcessorBase* processor)
{
    binding.bind (processor);
    refresh();
}

void MidiModifiersTab::setExpanded (bool expanded)
{
    // 30 keeps the title row (its controls end at y 26) and the divider (y 28 to 30). The other
    // controls start at y 33 and fall outside the bounds.
    setSize (getWidth(), expanded ? 80 : 30);
}

void MidiModifiersTab::refresh()
{
    auto* properties = binding.get();

    // Nothing bound: the tab folds up and shows off. The slider and the channel label keep their
    // last values, hidden below the fold.
    if (properties == nullptr)
    {
        setExpanded (false);
        modifiersButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    const auto& modifiers = properties->getModifiers();
    setExpanded (modifiers.isEnabled());
    // The controls are set without notification, so a refresh does not come back through the
    // listeners as an edit.
    modifiersButton.setToggleState (modifiers.isEnabled(), juce::dontSendNotification);
    transposeSlider.setValue (modifiers.getTranspose(), juce::dontSendNotification);

    const int channel = modifiers.getChannelChange();
    // Channel 0 means no change and reads "--"; channel 5 reads "5".
    channelChangeLabel.setText (channel == 0 ? juce::String ("--") : juce::String (channel), juce::dontSendNotification);
}

void MidiModifiersTab::buttonClicked (juce::Button* button)
{
    auto* properties = binding.get();

    if (properties == nullptr || button != &modifiersButton)
        return;

    auto& modifiers = properties->getModifiers();
    // The new state is the opposite of the model's, not of the button's, so a button not yet
    // refreshed cannot reverse the result.
    modifiers.setEnabled (! modifiers.isEnabled(), true, true);
}

void MidiModifiersTab::sliderValueChanged (juce::Slider* slider)
{
    auto* properties = binding.get();

    if (properties == nullptr || slider != &transposeSlider)
        return;

    properties->getModifiers().setTranspose (juce::roundToInt (slider->getValue()), true, true);
}

juce::PopupMenu MidiModifiersTab::createChannelMenu() const
{
    const auto* properties = binding.get();
    const int channel = properties != nullptr ? properties->getModifiers().getChannelChange() : 0;

    juce::PopupMenu menu;
    // "--" needs an ID of its own, since a dismissed menu answers 0 and channel 0 would look the
    // same.
    menu.addItem (noChannelItem, "--", true, channel == 0);

    for (int c = 1; c <= 16; ++c)
        menu.addItem (c, juce::String (c), true, channel == c);

    return menu;
}

void MidiModifiersTab::mouseDown (const juce::MouseEvent& e)
{
    if (binding.get() == nullptr)
        return;

    // Presses on the tab itself arrive here as well; they open no menu.
    if (e.eventComponent != &channelChangeLabel && e.eventComponent != &channelChangeLabelLabel)
        return;

    // The menu shows without waiting: the tab or its properties may be gone by the answer.
    WidgetPrompts::get().showMenuAsync (createChannelMenu(), juce::PopupMenu::Options().withTargetComponent (e.eventComponent),
                                        [safeThis = juce::Component::SafePointer<MidiModifiersTab> (this)] (int itemId)
                                        {
                                            if (safeThis != nullptr)
                                                safeThis->applyChannelChoice (itemId);
                                        });
}

void MidiModifiersTab::applyChannelChoice (int itemId)
{
    auto* properties = binding.get();   // the properties may have gone while the menu showed

    if (properties == nullptr)
        return;

    // 99 writes 0 and 7 writes 7, while the 0 of a dismissed menu fits neither branch and changes
    // nothing.
    if (itemId == noChannelItem)
        properties->getModifiers().setChannelChange (0, true, true);
    else if (itemId >= 1 && itemId <= 16)
        properties->getModifiers().setChannelChange (itemId, true, true);
}

void MidiModifiersTab::resized()
{
    // The channel controls hang on the right edge: at a width of 233 the caption starts at x 127
    // and the number at x 162.
    const int w = getWidth();

    modifiersButton.setBounds (4, 1, 25, 25);
    midiModifiersLabel.setBounds (28, 1, 150, 25);
    transposeLabel.setBounds (0, 33, 100, 15);
    transposeSlider.setBounds (31, 50, 73, 17);
    channelChangeLabelLabel.setBounds (w - 106, 33, 100, 15);
    channelChangeLabel.setBounds (w - 71, 47, 53, 22);
}

void MidiModifiersTab::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.setColour (juce::Colour (0xff6e7078));
    g.fillRect (4, 28, w - 4, 2);

    // The icons belong to the expanded part, so at the folded height of 30 they are skipped.
    if (getHeight() > 30)
    {
        if (transposeIcon != nullptr)
            transposeIcon->drawWithin (g, { 7.0f, 46.0f, 20.0f, 25.0f }, juce::RectanglePlacement::centred, 1.0f);

        if (channelIcon != nullptr)
            channelIcon->drawWithin (g, { (float) w - 100.0f, 46.0f, 20.0f, 25.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
}
