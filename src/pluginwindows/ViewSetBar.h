#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginWindowManager;

/** The view-set strip of the view bar. For now it shows the view sets by number, the
    current one lit, and follows the window manager's change messages; the buttons that
    recall, add and edit view sets come with the view-set editing. Message thread.
*/
class ViewSetBar  : public juce::Component,
                    public juce::ChangeListener
{
public:
    explicit ViewSetBar (PluginWindowManager* windowManager);
    ~ViewSetBar() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics& g) override;

private:
    PluginWindowManager* windowManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewSetBar)
};
