#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controllers/QvController.h"
#include "ui/IconButton.h"

class ControllerManager;
class ControlEditor;
class ControlMapEditor;
class ControllerInputEditor;
class DataModule;

/** The editor of the controller chosen in the controllers window: the list of its
    controls beside either the editor of the selected control (create mode: its name,
    its input, its own transform, and buttons that add controls) or the map editor
    (map mode: the selected control's mappings in the active map, and the button of the
    map list). Disabled while no controller is shown. Message thread.
*/
class ControllerEditor  : public juce::Component,
                          public juce::ListBoxModel,
                          private juce::Button::Listener,
                          private juce::ChangeListener
{
public:
    ControllerEditor (ControllerManager& manager, DataModule* dataModule);
    ~ControllerEditor() override;

    /** Shows the controller (or none) with its first control selected. */
    void setController (QvController* controller);
    QvController* getController() const noexcept        { return controller.get(); }

    void setMapMode (bool shouldBeInMapMode);
    bool isMapMode() const noexcept                     { return mapMode; }

    /** Brings every part up to date; in create mode it makes a fresh input editor. */
    void refresh();

    ControllerManager& getControllerManager() const noexcept    { return manager; }
    DataModule* getDataModule() const noexcept                  { return dataModule; }
    juce::ListBox& getControlList() noexcept                    { return controlList; }
    ControlEditor& getControlEditor() noexcept                  { return *controlEditor; }
    ControlMapEditor& getControlMapEditor() noexcept            { return *controlMapEditor; }
    juce::Component* getInputEditor() const noexcept            { return inputEditor.get(); }
    IconButton& getModeButton() noexcept                        { return modeButton; }
    IconButton& getMapButton() noexcept                         { return mapButton; }
    IconButton& getSettingsButton() noexcept                    { return settingsButton; }
    IconButton& getAddButton (int style) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    void buttonClicked (juce::Button*) override;

    static constexpr int rowHeight = 25;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void showControl (QvControl* control);
    void dropInputEditor();

    ControllerManager& manager;
    DataModule* dataModule;
    juce::WeakReference<QvController> controller;
    bool mapMode = false;

    juce::ListBox controlList;
    std::unique_ptr<ControlEditor> controlEditor;
    std::unique_ptr<ControlMapEditor> controlMapEditor;
    IconButton modeButton { "modeButton", "Toggle map and create mode" };
    IconButton newButtonButton { "NewButtonButton", "Add new button" };
    IconButton newKnobButton { "NewKnobButton", "Add new knob" };
    IconButton newFaderButton { "NewFaderButton", "Add new fader" };
    IconButton settingsButton { "settingsButton", "Edit Controller Settings" };
    IconButton mapButton { "ControllerMapsButton", "Change Controller Map" };
    std::unique_ptr<juce::Component> inputEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerEditor)
};
