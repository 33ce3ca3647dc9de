#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/UserPrompts.h"
#include "ui/NoticeWindow.h"

/** The program's real questions: the framework's alert boxes, file choosers and dialog
    windows (the ...Async forms return at once, the others run modally). Notices show in
    the one NoticeWindow, above the main window, and go to the debug log.
    Questions read "Yes" and "No" on OK/Cancel boxes; dialogs get a close button, a
    light grey background, Escape to close, a resizer, and are centred on the main
    content component while it exists.

    Message thread only.
*/
class DialogUserPrompts  : public UserPrompts
{
public:
    DialogUserPrompts();
    ~DialogUserPrompts() override;

    /** The component dialogs and boxes are centred on; held weakly. */
    void setMainComponent (juce::Component* component);

    /** The waiting forms are not offered (they would run a nested loop): these two say
        "No"; the others keep the safe answers of the base. */
    bool askRemoveChain (const juce::String& chainName) override;
    bool editChainSettings (ChainSettingsValues& values, bool forNewChains) override;

    void showWarning (const juce::String& title, const juce::String& message) override;
    void showMessage (const juce::String& title, const juce::String& message) override;
    void showMessageWithButton (const juce::String& title, const juce::String& message,
                                const juce::String& buttonText) override;
    void showNotice (const juce::String& title, const juce::String& message) override;

    void choosePluginAsync (std::unique_ptr<juce::Component> chooser, const juce::Rectangle<int>& area,
                            std::function<void (std::unique_ptr<juce::PluginDescription>)> answer) override;
    void askRemoveChainAsync (const juce::String& chainName, std::function<void (bool)> answer) override;
    void editChainSettingsAsync (const ChainSettingsValues& values, bool forNewChains,
                                 std::function<void (bool, const ChainSettingsValues&)> answer) override;
    void askOkCancelAsync (const juce::String& title, const juce::String& message,
                           const juce::String& okText, const juce::String& cancelText,
                           std::function<void (bool)> answer) override;
    void askYesNoCancelAsync (const juce::String& title, const juce::String& message,
                              std::function<void (int)> answer) override;
    void askForTextAsync (const juce::String& title, const juce::String& message, const juce::String& text,
                          std::function<void (bool, const juce::String&)> answer) override;
    void chooseFileToOpenAsync (const juce::String& title, const juce::File& initialLocation,
                                const juce::String& patterns, std::function<void (const juce::File&)> answer) override;
    void chooseFileToSaveAsync (const juce::String& title, const juce::File& initialLocation,
                                const juce::String& patterns, bool warnAboutOverwriting,
                                std::function<void (const juce::File&)> answer) override;

    /** A menu that a click on "Go Next" closed comes back where it was. */
    void showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                        std::function<void (int)> answer) override;
    void runDialogAsync (std::unique_ptr<juce::Component> content, const juce::String& title,
                         std::function<void (int, juce::Component&)> answer) override;

    /** Shows the dialog window the options describe without waiting (it deletes itself,
        and content it was to own goes after the answer); the callback is posted, so it
        runs after the framework's modal callback, with the result and the content. */
    static void launchDialog (juce::DialogWindow::LaunchOptions& options,
                              std::function<void (int result, juce::Component& content)> answer);

    /** The notice strip, none before the first notice. */
    NoticeWindow* getNoticeWindow() const noexcept      { return notice.get(); }

    static constexpr juce::uint32 dialogBackground = 0xFFD3D3D3;

    /** Fills the options a dialog window opens with (content not owned). */
    void fillDialogOptions (juce::DialogWindow::LaunchOptions& options, juce::Component& content,
                            const juce::String& title) const;

private:
    struct FileChooserBox;

    void launchFileChooser (const juce::String& title, const juce::File& initialLocation, const juce::String& patterns,
                            bool forSaving, bool warnAboutOverwriting, std::function<void (const juce::File&)> answer);

    juce::Component::SafePointer<juce::Component> mainComponent;
    std::unique_ptr<NoticeWindow> notice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogUserPrompts)
};
