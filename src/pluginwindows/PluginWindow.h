#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class PluginContainer;

/** The floating window that shows one plug-in's editor (its own editor when it has
    one, the framework's generic editor otherwise). A view-set item owns it while it
    is open; closing it with its button asks the item to hide it. Message thread.
*/
class PluginWindow : public juce::DocumentWindow
{
public:
    /** Called when the user presses the window's close button. */
    using CloseRequest = std::function<void()>;

    PluginWindow (PluginContainer& plugin, CloseRequest onCloseRequest);
    ~PluginWindow() override;

    PluginContainer& getPlugin() const noexcept     { return plugin; }

    void closeButtonPressed() override;

private:
    PluginContainer& plugin;
    CloseRequest closeRequest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
