#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controllers/ControllerEditor.h"
#include "controllers/ControllersList.h"

class ControllerManager;
class DataModule;

/** The content of the "Hardware Controllers" dialog: the strip of controllers, the
    editor of the one chosen there (create or map mode) and "Close". The dialog owns
    it; nothing of its state outlives it. Message thread.
*/
class ControllersWindow  : public juce::Component,
                           private juce::Button::Listener
{
public:
    ControllersWindow (ControllerManager& manager, DataModule* dataModule);
    ~ControllersWindow() override;

    void setMapMode (bool shouldBeInMapMode)            { editor.setMapMode (shouldBeInMapMode); }

    ControllerEditor& getEditor() noexcept              { return editor; }
    ControllersList& getList() noexcept                 { return list; }
    juce::TextButton& getCloseButton() noexcept         { return closeButton; }

    /** Opens the window in a dialog of its own without waiting for it (the dialog
        deletes itself when closed), centred on the component; returns the dialog. */
    static juce::DialogWindow* launch (ControllerManager& manager, DataModule* dataModule, bool inMapMode,
                        juce::Component* centreAround);

    static constexpr const char* title = "Hardware Controllers";

    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;

private:
    ControllerEditor editor;
    ControllersList list;
    juce::TextButton closeButton { "Close" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllersWindow)
};
