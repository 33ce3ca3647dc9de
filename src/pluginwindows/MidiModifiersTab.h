#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "pluginwindows/MidiPropertiesBinding.h"
#include "ui/IconButton.h"

/** Edits the MIDI modifiers of one set of MIDI properties: on/off, a transposition in
    semitones and a forced channel for incoming messages. It writes and the properties
    broadcast; the tab's owner refreshes it. Every change first asks for an
    all-notes-off, so notes started under the old settings are stopped. Message
    thread only.
*/
class MidiModifiersTab : public juce::Component,
                         public juce::Button::Listener,
                         public juce::Slider::Listener
{
public:
    MidiModifiersTab();
    ~MidiModifiersTab() override;

    /** Properties stored elsewhere; with isOwnerAlive, the tab asks it before every use
        and edits nothing once it fails (a cue deleted under its page). */
    void setMidiProperties (MidiProperties* properties, std::function<bool()> isOwnerAlive = {});
    void setProcessor (QvProcessorBase* processor);
    MidiProperties* getMidiProperties() const noexcept  { return binding.get(); }

    void refresh();
    void setExpanded (bool expanded);

    /** Applies a choice of the channel menu (99 "--", 1 to 16; 0 dismissed). */
    void applyChannelChoice (int itemId);
    juce::PopupMenu createChannelMenu() const;

    IconButton& getOnOffButton() noexcept               { return modifiersButton; }
    juce::Slider& getTransposeSlider() noexcept         { return transposeSlider; }
    juce::Label& getChannelLabel() noexcept             { return channelChangeLabel; }

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    void paint (juce::Graphics&) override;

    static constexpr int noChannelItem = 99;

private:
    MidiPropertiesBinding binding;

    juce::Label midiModifiersLabel { "midiModifiersLabel", "Modifiers" };
    juce::Label transposeLabel { "transposeLabel", "Transpose:" };
    juce::Slider transposeSlider { "transposeSlider" };
    juce::Label channelChangeLabelLabel { "channelChangeLabelLabel", "Change Channel:" };
    juce::Label channelChangeLabel { "channelChangeLabel", "-" };
    IconButton modifiersButton { "modifiersButton", {} };
    std::unique_ptr<juce::Drawable> transposeIcon, channelIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiModifiersTab)
};
