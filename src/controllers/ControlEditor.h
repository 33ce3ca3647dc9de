#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controllers/ControlTransformationEditor.h"
#include "controllers/QvControl.h"
#include "ui/IconButton.h"

class ControllerEditor;

/** The create-mode side of the controllers window for the selected control: its name,
    the controller's input editor (placed here, owned by the ControllerEditor) and the
    control's own transform. Disabled while no control is shown. Message thread.
*/
class ControlEditor  : public juce::Component,
                       private juce::ChangeListener,
                       private juce::TextEditor::Listener,
                       private juce::Button::Listener
{
public:
    explicit ControlEditor (ControllerEditor& owner);
    ~ControlEditor() override;

    void setControl (QvControl* control);
    QvControl* getControl() const noexcept          { return control.get(); }

    /** The panel to show under the name (none to show none); the caller keeps it. */
    void setInputEditor (juce::Component* editor);
    juce::Component* getInputEditor() const noexcept { return inputEditor; }

    /** The name field from the control; enabled exactly while a control is shown. */
    void refresh();

    juce::TextEditor& getNameEditor() noexcept      { return editName; }
    IconButton& getDeleteButton() noexcept          { return deleteButton; }
    ControlTransformationEditor& getTransformEditor() noexcept  { return transformEditor; }

    void resized() override;

    void buttonClicked (juce::Button*) override;

    static constexpr const char* removeTitle = "Remove Control";
    static juce::String removeMessage (const juce::String& controlName)
    {
        return "Do you want to remove the control " + controlName + "?";
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void textEditorTextChanged (juce::TextEditor&) override;

    ControllerEditor& owner;
    juce::WeakReference<QvControl> control;
    juce::Component* inputEditor = nullptr;

    juce::TextEditor editName;
    juce::Label lblName;
    IconButton deleteButton { "deleteControlButton", "Delete Control" };
    ControlTransformationEditor transformEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlEditor)
};
