#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/FlatButton.h"
#include "ui/GridLayout.h"
#include "ui/IconButton.h"

class PluginWindowManager;

/** The view-set strip of the view bar: a button per view set (click recalls it, the
    current one is lit, right-click renames, renumbers, clones or deletes), a button
    that adds a set, one that shows or hides all plug-in windows and one that opens the
    grid of all sets. Follows the window manager's change messages. Message thread.
*/
class ViewSetBar  : public juce::Component,
                    public juce::ChangeListener,
                    public juce::Button::Listener
{
public:
    /** With a command manager the toggle and add buttons trigger the commands (and
        show their keys); without one they call the window manager. */
    explicit ViewSetBar (PluginWindowManager* windowManager,
                         juce::ApplicationCommandManager* commandManager = nullptr);
    ~ViewSetBar() override;

    void rebuildButtons();
    void updateButtons();
    /** Opens the grid of all view sets in a call-out box under the bar. */
    void showAllViewSets();

    int getNumViewSetButtons() const noexcept           { return viewSetButtons.size(); }
    FlatButton* getViewSetButton (int index) const      { return viewSetButtons[index]; }
    IconButton& getToggleButton() noexcept              { return toggleButton; }
    IconButton& getAddButton() noexcept                 { return addButton; }
    IconButton& getDropDownButton() noexcept            { return dropDownButton; }

    /** The menu of a view-set button; item ids as the menu shows them. */
    enum MenuItems { renameItem = 1, cloneItem = 2, deleteItem = 3, renumberItem = 4 };
    /** Runs a menu item for the set at the index (what a right-click does). */
    void runMenuItem (int itemId, int viewSetIndex);

    static constexpr int buttonWidth = 70;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

private:
    PluginWindowManager* windowManager;
    juce::ApplicationCommandManager* commandManager;
    juce::OwnedArray<FlatButton> viewSetButtons;
    IconButton toggleButton { "Toggle All Plugin Windows", "Toggle All Plugin Windows" };
    IconButton addButton { "Add New View Set", "Add New View Set" };
    IconButton dropDownButton { "Show all View Sets", "Show all View Sets" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewSetBar)
};

/** A cell of the view-set grid: recalls its set by id; dragging it reorders the sets. */
class ViewSetGridButton  : public FlatButton
{
public:
    ViewSetGridButton (int viewSetId, const juce::String& name, const juce::String& tooltip);

    int getViewSetId() const noexcept       { return viewSetId; }
    void mouseDrag (const juce::MouseEvent&) override;

private:
    int viewSetId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewSetGridButton)
};

/** All view sets in rows of equal cells, shown in a call-out box under the bar: click
    recalls, right-click renames, clones or deletes, a drag onto another cell moves the
    set there. Message thread.
*/
class ViewSetGrid  : public GridLayout,
                     public juce::Button::Listener
{
public:
    explicit ViewSetGrid (PluginWindowManager* windowManager);
    ~ViewSetGrid() override;

    void rebuildButtons();
    void updateButtons();

    int getNumButtons() const noexcept                  { return buttons.size(); }
    ViewSetGridButton* getButton (int index) const      { return buttons[index]; }

    /** Runs a menu item (ViewSetBar's rename, clone or delete) for the set at the index. */
    void runMenuItem (int itemId, int viewSetIndex);

    /** The grid's height for a width and a number of sets: columns of 96, rows of 42. */
    static int getHeightFor (int width, int numSets);

    static constexpr int cellWidth = 96, cellHeight = 42;

    void mouseUp (const juce::MouseEvent&) override;
    void itemMoved (int fromIndex, int toIndex) override;
    void buttonClicked (juce::Button*) override;

private:
    PluginWindowManager* windowManager;
    juce::OwnedArray<ViewSetGridButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewSetGrid)
};
