#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ControllerManager;

/** The list of controller maps that opens from the status bar: one row per map, the
    active one selected; clicking a row makes that map active. Shown in a call-out
    box, which owns it. Message thread.

    For now it only lists and picks maps; editing them comes with the controllers
    window.
*/
class ControllerMapListComp  : public juce::Component,
                               private juce::ListBoxModel,
                               private juce::ChangeListener
{
public:
    explicit ControllerMapListComp (ControllerManager& manager);
    ~ControllerMapListComp() override;

    juce::ListBox& getList() noexcept    { return list; }

    void resized() override;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void showActiveMap();

    ControllerManager& manager;
    juce::ListBox list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapListComp)
};
