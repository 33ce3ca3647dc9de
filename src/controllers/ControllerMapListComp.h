#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/IconButton.h"
#include "ui/LiquidButtonBar.h"

class ControllerManager;

/** The list of controller maps with buttons to create, rename, delete and duplicate
    them, to switch learn mode ("Quick Assign") and to open the map editor. A
    double-click makes a map active; the active map's row is blue. The buttons act on
    the selected row. The quick-assign bar and the controllers window show it in a
    call-out box, which owns it. Message thread.
*/
class ControllerMapListComp  : public juce::Component,
                               private juce::ListBoxModel,
                               private juce::Button::Listener,
                               private juce::ChangeListener
{
public:
    /** Without a command manager the application's is used: "Quick Assign" and "Map
        Controllers" go through it. */
    explicit ControllerMapListComp (ControllerManager& manager,
                                    juce::ApplicationCommandManager* commandManager = nullptr);
    ~ControllerMapListComp() override;

    juce::ListBox& getList() noexcept    { return listBox; }
    IconButton* findButton (const juce::String& name);

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void buttonClicked (juce::Button*) override;

    static constexpr const char* deleteTitle = "Remove Controller Map ?";
    static constexpr const char* deleteMessage = "Do you want to delete the selected controller map?";

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    ControllerManager& manager;
    juce::ApplicationCommandManager* commands;
    juce::Label headLabel;
    juce::ListBox listBox;
    LiquidButtonBar buttonBar;
    juce::OwnedArray<IconButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapListComp)
};
