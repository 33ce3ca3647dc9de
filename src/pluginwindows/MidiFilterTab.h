#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "pluginwindows/MidiPropertiesBinding.h"
#include "ui/IconButton.h"

class DataModule;

/** The MIDI filter's tab: on/off, a one-line summary and "Edit", which runs the
    list editor as the modal "Midi Filter Editor" dialog on the live filter list.
    It writes and the properties broadcast; the tab's owner refreshes it. Message
    thread only.
*/
class MidiFilterTab : public juce::Component,
                      public juce::Button::Listener
{
public:
    MidiFilterTab();
    ~MidiFilterTab() override;

    /** Properties stored elsewhere; with isOwnerAlive, the tab asks it before every use
        and edits nothing once it fails (a cue deleted under its page). */
    void setMidiProperties (MidiProperties* properties, std::function<bool()> isOwnerAlive = {});
    void setProcessor (QvProcessorBase* processor);
    MidiProperties* getMidiProperties() const noexcept  { return binding.get(); }

    /** The editor's dialog then runs through the data module's prompts; without one
        the framework's dialog is run here. */
    void useDialogsOf (DataModule* dm) noexcept         { dataModule = dm; }

    void refresh();
    void setExpanded (bool expanded);

    /** "Filter is empty", or "Filter has " + count + " Items". */
    static juce::String getSummary (int numEntries);

    IconButton& getOnOffButton() noexcept               { return filterButton; }
    juce::TextButton& getEditButton() noexcept          { return editFilterButton; }
    juce::Label& getSummaryLabel() noexcept             { return filterContent; }

    void buttonClicked (juce::Button*) override;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void runEditor();

    MidiPropertiesBinding binding;
    DataModule* dataModule = nullptr;

    IconButton filterButton { "filterButton", {} };
    juce::Label filterLabel { "filterLabel", "Filter" };
    juce::TextButton editFilterButton { "Edit" };
    juce::Label filterContent { "filterContent", "Filter is empty" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFilterTab)
};
