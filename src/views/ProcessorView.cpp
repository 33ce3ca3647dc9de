/*
 * Shows one processor of the graph with its buttons and passes clicks on to it. The constructor
 * finds out whether the processor is a plug-in or a chain, and that choice later decides the
 * button layout, the options menu and how isolation is switched. State flows in a circle:
 * buttonClicked() asks the processor or window manager for a change, their callbacks run
 * updateButtons(), and that reads the toggle states afresh. The processor, plug-in and chain are
 * looked up anew at each use because they can disappear while the box still exists.
 */
#include "views/ProcessorView.h"

#include "app/DataModule.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/ThemeColours.h"
#include "views/GraphView.h"
#include "views/ProcessorButtonIcons.h"

ProcessorView::ProcessorView (PluginWindowManager* manager, juce::uint32 id, Router& r, GraphView& v)
    : NodeBase (id, r, v), windowManager (manager)
{
    if (auto* processor = processorReference.get())
    {
        processor->addProcessorListener (this);
        // At most one of the two casts is expected to fit. Both members are weak references, so
        // they turn null by themselves when the processor is deleted.
        plugin = dynamic_cast<PluginContainer*> (processor);
        chain = dynamic_cast<ProcessorChain*> (processor);
    }

    if (plugin == nullptr && chain == nullptr)
        processorReference = nullptr;

    namespace Icons = ProcessorButtonIcons;
    using Icon = Icons::Icon;
    // Transparent tells setUp() to leave the button's on colour alone. The options button has no
    // on state to show, and the editor button shows its own through a second picture.
    const auto none = juce::Colours::transparentBlack;

    Icons::setUp (powerButton, "powerButton", Icons::powerTooltip, Icon::power, Icon::none, ThemeColours::active, *this, *this);
    Icons::setUp (bypassButton, "bypassButton", Icons::bypassTooltip, Icon::bypass, Icon::bypassOn, ThemeColours::warning, *this, *this);
    Icons::setUp (audioMuteButton, "audioMuteButton", Icons::audioMuteTooltip, Icon::audioMute, Icon::audioMuteOn,
                  ThemeColours::warning, *this, *this);
    Icons::setUp (midiMuteButton, "midiMuteButton", Icons::midiMuteTooltip, Icon::midiMute, Icon::midiMuteOn,
                  ThemeColours::warning, *this, *this);
    Icons::setUp (optionsButton, "optionsButton", Icons::optionsTooltip, Icon::options, Icon::none, none, *this, *this);
    Icons::setUp (editorButton, "viewPluginButton", Icons::editorTooltip, Icon::editor, Icon::editorOn,
                  none, *this, *this);
    Icons::setUp (isolateButton, "isolateButton", Icons::pluginIsolateTooltip, Icon::isolate, Icon::none,
                  ThemeColours::warning, *this, *this);

    // Has to follow setUp(), which makes the button visible. A chain has no editor window, and
    // resized() gives the free place to the isolate button.
    if (plugin == nullptr)
        editorButton.setVisible (false);

    if (windowManager != nullptr)
        windowManager->addChangeListener (this);

    // Listeners report later changes, so the present state is read once here.
    updateButtons();
}

ProcessorView::~ProcessorView()
{
    if (auto* processor = processorReference.get())
        processor->removeProcessorListener (this);

    // The manager is a plain pointer and is used here, so it must outlive the box.
    if (windowManager != nullptr)
        windowManager->removeChangeListener (this);
}

PluginContainer* ProcessorView::getPlugin() const
{
    return plugin.get();
}

ProcessorChain* ProcessorView::getChain() const
{
    return chain.get();
}

// Reads each state from the processor. The toggle states are set without notification because a
// notified change would count as a click, reach buttonClicked() and switch the processor back.
void ProcessorView::updateButtons()
{
    auto* processor = processorReference.get();

    if (processor == nullptr)
        return;

    powerButton.setToggleState (processor->isProcessingEnabled(), juce::dontSendNotification);
    bypassButton.setToggleState (processor->isBypassed(), juce::dontSendNotification);
    audioMuteButton.setToggleState (processor->isAudioMuted(), juce::dontSendNotification);
    midiMuteButton.setToggleState (processor->isMidiMuted(), juce::dontSendNotification);
    isolateButton.setToggleState (processor->isIsolated(), juce::dontSendNotification);

    // Skipped for a chain. Without a window manager the editor button shows as off.
    if (auto* p = plugin.get())
        editorButton.setToggleState (windowManager != nullptr && windowManager->isPluginWindowOpen (p),
                                     juce::dontSendNotification);
}

void ProcessorView::resized()
{
    NodeBase::resized();

    const auto s = getStripWidth();
    const auto x0 = s + 3;
    // Four square buttons share the width between the two pin strips, less a gap of 3 on the left.
    // With strips of 10 and a width of 103, c is (103 - 20 - 3) / 4 = 20, so the first row starts
    // at x 13, 33, 53 and 73, and the second row at y 29 + 20 = 49. The division rounds down, so
    // up to three pixels stay free on the right.
    const auto c = (getWidth() - 2 * s - 3) / 4;
    const auto y2 = buttonRowY + c;

    powerButton.setBounds (x0, buttonRowY, c, c);
    bypassButton.setBounds (x0 + c, buttonRowY, c, c);
    audioMuteButton.setBounds (x0 + 2 * c, buttonRowY, c, c);
    midiMuteButton.setBounds (x0 + 3 * c, buttonRowY, c, c);
    optionsButton.setBounds (x0, y2, c, c);
    editorButton.setBounds (x0 + c, y2, c, c);
    // Third place beside a plug-in's editor button, second place for a chain, where that button is
    // hidden.
    isolateButton.setBounds (plugin != nullptr ? x0 + 2 * c : x0 + c, y2, c, c);
}

void ProcessorView::paint (juce::Graphics& g)
{
    NodeBase::paint (g);

    if (auto* processor = processorReference.get())
    {
        if (processor->isSelected())
        {
            g.setColour (ThemeColours::highlight);
            // Set in by 2 pixels on every side and drawn 2 thick, so the frame stays clear of the
            // box's edge.
            g.drawRect (juce::Rectangle<float> (2.0f, 2.0f, (float) getWidth() - 4.0f, (float) getHeight() - 4.0f), 2.0f);
        }
    }
}

void ProcessorView::mouseDown (const juce::MouseEvent& e)
{
    NodeBase::mouseDown (e);

    if (windowManager == nullptr)
        return;

    // A press on a box whose processor is gone clears the selection, so the last selected
    // processor does not stay marked.
    if (auto* processor = processorReference.get())
        windowManager->setSelectedProcessor (processor);
    else
        windowManager->getPluginSelection().deselectAll();
}

void ProcessorView::mouseDoubleClick (const juce::MouseEvent&)
{
    // On a chain's box this has no effect, as there is no plug-in to show.
    toggleEditorWindow();
}

void ProcessorView::toggleEditorWindow()
{
    auto* p = plugin.get();

    if (p == nullptr || windowManager == nullptr)
        return;

    // The window manager is asked instead of the button, whose toggle state is a display that
    // follows the manager's change messages.
    if (windowManager->isPluginWindowOpen (p))
        windowManager->hidePluginWindow (p);
    else
        windowManager->showPluginWindow (p);
}

void ProcessorView::buttonClicked (juce::Button* button)
{
    auto* processor = processorReference.get();

    if (processor == nullptr)
        return;

    // The new value is the opposite of the processor's own state, not of the button's, so a button
    // that lags behind cannot send the wrong value.
    if (button == &powerButton)
    {
        processor->setProcessingEnabled (! processor->isProcessingEnabled(), true);
    }
    else if (button == &bypassButton)
    {
        processor->setBypassed (! processor->isBypassed(), true);
    }
    else if (button == &audioMuteButton)
    {
        processor->setAudioMuted (! processor->isAudioMuted(), true);
    }
    else if (button == &midiMuteButton)
    {
        // Unlike the three buttons above, MIDI mute goes through the data module, which does the
        // toggling itself.
        view.getDataModule().toggleMidiMute (processor);
    }
    else if (button == &editorButton)
    {
        toggleEditorWindow();
    }
    else if (button == &optionsButton)
    {
        // A plug-in opens its own menu, while a chain's menu comes from the chain manager and
        // needs the audio core. Without a core the click has no effect.
        if (auto* p = plugin.get())
            p->showPluginMenu (this);
        else if (auto* c = chain.get())
            if (auto* core = view.getDataModule().getAudioCore())
                core->getChainManager().showChainMenu (c);
    }
    else if (button == &isolateButton)
    {
        // A chain takes the opposite of its own isolated state and goes through setIsolatedAll().
        // A plug-in uses the ordinary setter.
        if (auto* c = chain.get())
            c->setIsolatedAll (! c->isIsolated());
        else
            processor->setIsolated (! processor->isIsolated(), true);
    }
}
