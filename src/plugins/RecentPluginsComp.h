#pragma once

#include "plugins/PluginGrid.h"

#include <functional>

class PluginManager;

/** The chooser's strip of recently used plug-ins, newest first, one cell each in a
    column with room for five. Filled once from the plug-in manager's recent list; a
    recent plug-in that is no longer known is left out. A click on a cell closes the
    call-out box the strip sits in, as a pick of that cell's plug-in. Message thread.
*/
class RecentPluginsComp  : public juce::Component,
                           public juce::ChangeListener
{
public:
    explicit RecentPluginsComp (PluginManager& pluginManager);
    ~RecentPluginsComp() override;

    /** The plug-in of the cell last clicked, or none. */
    const juce::PluginDescription* getChosenPlugin() const noexcept   { return grid.getChosenPlugin(); }

    PluginGrid& getGrid() noexcept      { return grid; }

    /** Told when a cell was clicked, just before the box closes. */
    std::function<void()> onChosen;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    PluginGrid grid;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecentPluginsComp)
};
