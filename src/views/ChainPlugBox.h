#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/PluginContainer.h"
#include "ui/IconButton.h"
#include "ui/PassMouseLabel.h"
#include "views/ChannelMeterBars.h"

class PluginWindowManager;

/** One plug-in of a chain in the plug-in strip: its name (double-click edits it), a
    description line, the processing buttons (power, bypass, audio mute, MIDI mute,
    isolate), the editor-window and menu buttons, a level meter per input and output
    channel, a warning when the plug-in refused the chain's channel layout, and the
    highlight of the selected item. A click selects the plug-in, a right-click opens
    its menu, a double-click shows or hides its editor window, and a drag carries the
    plug-in to another place in its chain or to another chain's row.

    The strip hands each box its plug-in with setProcessor(); a box may show several
    plug-ins in turn. The buttons never set their own state: a click calls the
    plug-in's setter and the state is read back when the plug-in reports the change.
    Message thread.
*/
class ChainPlugBox : public juce::Component,
                     public juce::Label::Listener,
                     public juce::Button::Listener,
                     public juce::ChangeListener,
                     public qvProcessorListener,
                     public juce::DragAndDropContainer,
                     public juce::DragAndDropTarget
{
public:
    static constexpr int boxWidth = 164;
    static constexpr int boxHeight = 100;

    explicit ChainPlugBox (PluginWindowManager& pluginWindowManager);
    ~ChainPlugBox() override;

    /** Shows the plug-in (none: shows nothing). Handing it the plug-in it shows does
        nothing. */
    void setProcessor (PluginContainer* plugin);
    PluginContainer* getPlugin() const noexcept     { return processor.get(); }

    /** One bar per channel of the shown plug-in, then the layout. */
    void updateMeters();
    const ChannelMeterBars& getMeters() const noexcept  { return meters; }

    void processorChanged (QvProcessorBase*) override;
    void channelsChanged (QvProcessorBase*) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    /** Past 20 pixels from the press, the box is dragged as "chainPlugin". */
    void mouseDrag (const juce::MouseEvent& e) override;

    /** Another box dropped here takes this box's place in the chain (or, with Ctrl or
        Alt, a copy of it does); a box of another chain is ignored. */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    static constexpr int dragThreshold = 20;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Where the bus warning is drawn in a box of that width. */
    static juce::Rectangle<int> getBusWarningArea (int width)  { return { width - 20, 2, 15, 15 }; }

private:
    void toggleEditorWindow (PluginContainer& plugin);

    juce::WeakReference<PluginContainer> processor;
    PluginWindowManager& pluginWindowManager;
    ChannelMeterBars meters;
    std::unique_ptr<juce::Drawable> busWarningIcon;
    PassMouseLabel plugNameLabel;
    juce::Label typeLabel;
    IconButton powerButton, bypassButton, audioMuteButton, midiMuteButton, optionsButton, viewPluginButton, isolateButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainPlugBox)
};
