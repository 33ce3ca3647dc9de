#pragma once

#include "engine/qvProcessorListener.h"
#include "ui/IconButton.h"
#include "views/NodeBase.h"

class PluginContainer;
class PluginWindowManager;
class ProcessorChain;

/** The wire-view box of a chain or of a plug-in outside chains: the pins and names
    of every box plus the processor's buttons (power, bypass, audio mute, MIDI mute,
    options, editor window for plug-ins, isolate). A click on a button calls the
    processor's setter; the button shows the new state only when the processor (or,
    for the editor, the window manager) reports it. A frame marks the box while its
    processor is the selected one. Message thread.
*/
class ProcessorView  : public NodeBase,
                       public qvProcessorListener,
                       public juce::Button::Listener,
                       public juce::ChangeListener
{
public:
    /** The window manager may be none (no selection and no editor windows then). */
    ProcessorView (PluginWindowManager* windowManager, juce::uint32 nodeId, Router& router, GraphView& view);
    ~ProcessorView() override;

    PluginContainer* getPlugin() const;
    ProcessorChain* getChain() const;

    IconButton powerButton { "powerButton", {} };
    IconButton bypassButton { "bypassButton", {} };
    IconButton audioMuteButton { "audioMuteButton", {} };
    IconButton midiMuteButton { "midiMuteButton", {} };
    IconButton optionsButton { "optionsButton", {} };
    IconButton editorButton { "viewPluginButton", {} };
    IconButton isolateButton { "isolateButton", {} };

    /** The buttons' toggle states from the processor, without notifications. */
    void updateButtons();

    /** The top of the button rows. */
    static constexpr int buttonRowY = 29;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override     { updateButtons(); }

    void processorChanged (QvProcessorBase*) override                   { updateButtons(); }
    void channelsChanged (QvProcessorBase*) override                    { rebuildPins(); }

private:
    void toggleEditorWindow();

    juce::WeakReference<PluginContainer> plugin;
    juce::WeakReference<ProcessorChain> chain;
    PluginWindowManager* windowManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorView)
};
