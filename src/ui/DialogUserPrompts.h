#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/UserPrompts.h"

/** The program's real questions: the framework's alert boxes, file choosers and dialog
    windows, run modally on the message thread (warnings and messages are asynchronous).
    Questions read "Yes" and "No" on OK/Cancel boxes; dialogs get a close button, a
    light grey background, Escape to close, a resizer, and are centred on the main
    content component while it exists.

    Message thread only.
*/
class DialogUserPrompts  : public UserPrompts
{
public:
    DialogUserPrompts() = default;

    /** The component dialogs and boxes are centred on; held weakly. */
    void setMainComponent (juce::Component* component);

    bool askRemoveChain (const juce::String& chainName) override;
    bool editChainSettings (ChainSettingsValues& values, bool forNewChains) override;

    bool askOkCancel (const juce::String& title, const juce::String& message,
                      const juce::String& okText, const juce::String& cancelText) override;
    int askYesNoCancel (const juce::String& title, const juce::String& message) override;
    void showWarning (const juce::String& title, const juce::String& message) override;
    void showMessage (const juce::String& title, const juce::String& message) override;
    juce::File chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                 const juce::String& patterns) override;
    juce::File chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                 const juce::String& patterns, bool warnAboutOverwriting) override;
    bool askForText (const juce::String& title, const juce::String& message, juce::String& text) override;
    int runDialog (juce::Component& content, const juce::String& title) override;
    std::unique_ptr<juce::PluginDescription> choosePlugin (juce::Component& chooser,
                                                           const juce::Rectangle<int>& area) override;

    static constexpr juce::uint32 dialogBackground = 0xFFD3D3D3;

    /** Fills the options runDialog() opens its window with (content not owned). */
    void fillDialogOptions (juce::DialogWindow::LaunchOptions& options, juce::Component& content,
                            const juce::String& title) const;

private:
    juce::File runFileChooser (const juce::String& title, const juce::File& initialLocation,
                               const juce::String& patterns, bool forSaving, bool warnAboutOverwriting);

    juce::Component::SafePointer<juce::Component> mainComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogUserPrompts)
};
