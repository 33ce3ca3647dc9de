#include "app/DialogUserPrompts.h"

#include "engine/DebugLog.h"

#include "app/UiComponent.h"
#include "plugins/PluginMenuComponent.h"
#include "ui/DialogLaunch.h"
#include "ui/RepaintUnder.h"
#include "ui/ShowThroughBoxes.h"
#include "ui/ThemeColours.h"
#include "ui/WidgetPrompts.h"
#include "views/ChainSettingsComp.h"

namespace
{
    /** The answer posted: what it starts (a close, a load) runs after the framework's
        modal callback has returned, never inside it. */
    template <typename... Args>
    std::function<void (Args...)> postedAnswer (std::function<void (Args...)> answer)
    {
        return [answer = std::move (answer)] (Args... args)
        {
            if (answer != nullptr)
                juce::MessageManager::callAsync ([answer, args...] { answer (args...); });
        };
    }

    /** Shows a box of buttons alone made as the framework's own asynchronous forms make
        it, but with the show's keys pressed meanwhile acting between the steps, in the
        order pressed, and every key reaching it watched from the moment it shows: GO and
        the panic typed as it opens act through it, and neither answers it (the
        framework's box takes Escape whatever the modifiers, the panic key too). It
        deletes itself once answered; the answer goes to the callback, if any. */
    void showBoxOfButtons (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                           const juce::StringArray& buttons, juce::Component* associated,
                           std::function<void (int result)> answer)
    {
        auto& look = associated != nullptr ? associated->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
        std::unique_ptr<juce::AlertWindow> box (look.createAlertWindow (title, message, buttons[0], buttons[1], buttons[2],
                                                                        icon, buttons.size(), associated));

        if (box == nullptr)
            return;

        ShowThroughBoxes::actOnShowKeysWaiting (*box);
        ShowThroughBoxes::watchKeysOf (*box);

        const juce::Component::SafePointer<juce::Component> shown (box.get());
        box->enterModalState (true, juce::ModalCallbackFunction::create ([shown, answer = std::move (answer)] (int result)
        {
            // What the box covered is painted at once, not when the loop gets to it.
            if (auto* b = shown.getComponent())
                RepaintUnder::hideAndRepaint (*b);

            if (answer != nullptr)
                answer (result);
        }), true);

        auto& opened = *box.release();
        ShowThroughBoxes::actOnShowKeysWaiting (opened);
        DialogLaunch::keepWherePlaced (opened);
    }
}

DialogUserPrompts::DialogUserPrompts() = default;
DialogUserPrompts::~DialogUserPrompts() = default;

void DialogUserPrompts::setMainComponent (juce::Component* component)
{
    mainComponent = component;
}

// A box that waits for its answer would run a nested loop under a running show: the
// program asks only through the forms that do not wait, and these answer "No".
bool DialogUserPrompts::askRemoveChain (const juce::String& chainName)
{
    writeToDebugLog ("Not asked without waiting: " + removeChainTitle (chainName));
    return false;
}

bool DialogUserPrompts::editChainSettings (ChainSettingsValues&, bool)
{
    writeToDebugLog ("Not asked without waiting: Chain Settings");
    return false;
}

void DialogUserPrompts::choosePluginAsync (std::unique_ptr<juce::Component> chooser, const juce::Rectangle<int>& area,
                                           std::function<void (std::unique_ptr<juce::PluginDescription>)> answer)
{
    // The pick travels in a shared holder: a posted call must be copyable.
    PluginMenuComponent::launchInCallOutBox (std::move (chooser), area,
                                             [answer = std::move (answer)] (std::unique_ptr<juce::PluginDescription> picked)
    {
        if (answer == nullptr)
            return;

        std::shared_ptr<juce::PluginDescription> held (std::move (picked));
        juce::MessageManager::callAsync ([answer, held]
        {
            answer (held != nullptr ? std::make_unique<juce::PluginDescription> (*held) : nullptr);
        });
    });
}

void DialogUserPrompts::askRemoveChainAsync (const juce::String& chainName, std::function<void (bool)> answer)
{
    askOkCancelAsync (removeChainTitle (chainName), removeChainMessage (chainName), "Yes", "No", std::move (answer));
}

void DialogUserPrompts::editChainSettingsAsync (const ChainSettingsValues& values, bool forNewChains,
                                                std::function<void (bool, const ChainSettingsValues&)> answer)
{
    auto* ui = dynamic_cast<UiComponent*> (mainComponent.getComponent());
    auto content = std::make_unique<ChainSettingsComp> (std::make_unique<ChainSettingsValues> (values),
                                                        forNewChains && ui != nullptr ? ui->getDataModule() : nullptr,
                                                        forNewChains);
    juce::DialogWindow::LaunchOptions options;
    fillDialogOptions (options, *content, "Chain Settings");
    options.resizable = false;
    options.content.setOwned (content.release());

    // The OK click writes the values into the dialog's own record before it closes.
    launchDialog (options, [answer = std::move (answer)] (int result, juce::Component& c)
    {
        if (auto* editor = dynamic_cast<ChainSettingsComp*> (&c); editor != nullptr && answer != nullptr)
            answer (result == 1, editor->getSettings());
    });
}

void DialogUserPrompts::showWarning (const juce::String& title, const juce::String& message)
{
    showBoxOfButtons (juce::MessageBoxIconType::WarningIcon, juce::translate (title), juce::translate (message),
                      { juce::translate ("OK") }, mainComponent.getComponent(), {});
}

void DialogUserPrompts::showMessage (const juce::String& title, const juce::String& message)
{
    showBoxOfButtons (juce::MessageBoxIconType::InfoIcon, juce::translate (title), juce::translate (message),
                      { juce::translate ("OK") }, mainComponent.getComponent(), {});
}

void DialogUserPrompts::showMessageWithButton (const juce::String& title, const juce::String& message,
                                               const juce::String& buttonText)
{
    showBoxOfButtons (juce::MessageBoxIconType::InfoIcon, juce::translate (title), juce::translate (message),
                      { juce::translate (buttonText.isEmpty() ? juce::String ("OK") : buttonText) },
                      mainComponent.getComponent(), {});
}

void DialogUserPrompts::showNotice (const juce::String& title, const juce::String& message)
{
    writeToDebugLog ("Notice: " + title + ": " + message);

    if (notice == nullptr)
        notice = std::make_unique<NoticeWindow>();

    juce::Rectangle<int> area;

    if (auto* main = mainComponent.getComponent())
        if (main->isShowing())
            area = main->getTopLevelComponent()->getScreenBounds();

    notice->show (juce::translate (title), juce::translate (message), area);
}

void DialogUserPrompts::askOkCancelAsync (const juce::String& title, const juce::String& message,
                                          const juce::String& okText, const juce::String& cancelText,
                                          std::function<void (bool)> answer)
{
    showBoxOfButtons (juce::MessageBoxIconType::QuestionIcon, juce::translate (title), juce::translate (message),
                      { okText.isEmpty() ? juce::translate ("OK") : juce::translate (okText),
                        cancelText.isEmpty() ? juce::translate ("Cancel") : juce::translate (cancelText) },
                      mainComponent.getComponent(),
                      [answer = postedAnswer (std::move (answer))] (int result)
                      {
                          if (answer != nullptr)
                              answer (result == 1);
                      });
}

void DialogUserPrompts::askYesNoCancelAsync (const juce::String& title, const juce::String& message,
                                             std::function<void (int)> answer)
{
    // The look-and-feel's box gives 1 for Yes, 2 for No and 0 for Cancel, as the modal one does.
    showBoxOfButtons (juce::MessageBoxIconType::QuestionIcon, juce::translate (title), juce::translate (message),
                      { juce::translate ("Yes"), juce::translate ("No"), juce::translate ("Cancel") },
                      mainComponent.getComponent(), postedAnswer (std::move (answer)));
}

void DialogUserPrompts::askForTextAsync (const juce::String& title, const juce::String& message, const juce::String& text,
                                         std::function<void (bool, const juce::String&)> answer)
{
    WidgetPrompts::launchTextBox (juce::translate (title), juce::translate (message), "text", {}, text,
                                  juce::translate ("OK"), juce::translate ("Cancel"), mainComponent.getComponent(),
                                  std::move (answer));
}

/** The browser, its filter and the box around them live together until answered. */
struct DialogUserPrompts::FileChooserBox
{
    FileChooserBox (const juce::String& title, const juce::File& initialLocation, const juce::String& patterns,
                    bool forSaving, bool warnAboutOverwriting)
        : filter (patterns, "*", patterns),
          browser ((forSaving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                       | juce::FileBrowserComponent::canSelectFiles,
                   initialLocation, &filter, nullptr),
          box (juce::translate (title), {}, browser, forSaving && warnAboutOverwriting,
               ThemeColours::panelBackground, nullptr)
    {
        // The framework's own box would take the alert windows' light background, on which the
        // browser's white labels cannot be read: this one has the main window's dark colours.
        box.setColour (juce::DocumentWindow::textColourId, ThemeColours::text);

        for (auto* child : browser.getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                field->onReturnKey = [this, field] { returnInFileField (*field); };
    }

    /** Return in the file field. A path to a file that can be chosen chooses it at once,
        as a double click does (the framework's first Return only moved the list to its
        folder); a path to a folder opens that folder; any other path leaves the list in
        the nearest folder of it that exists, with the rest in the field, so that the
        folder box never names a file or a folder that is not there. A plain name is
        chosen as the framework does. */
    void returnInFileField (juce::TextEditor& field)
    {
        const auto text = field.getText();

        if (! text.containsChar (juce::File::getSeparatorChar()))
        {
            browser.fileDoubleClicked (browser.getSelectedFile (0));
            return;
        }

        const auto file = browser.getRoot().getChildFile (text);

        if (file.isDirectory())
        {
            browser.setRoot (file);
            field.setText ({}, false);
            return;
        }

        auto folder = file.getParentDirectory();

        while (! folder.isDirectory() && folder.getParentDirectory() != folder)
            folder = folder.getParentDirectory();

        browser.setRoot (folder);
        field.setText (file.getRelativePathFrom (folder), false);

        if (folder == file.getParentDirectory() && (file.existsAsFile() || browser.isSaveMode()))
            browser.fileDoubleClicked (file);
    }

    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    juce::FileChooserDialogBox box;
};

void DialogUserPrompts::launchFileChooser (const juce::String& title, const juce::File& initialLocation,
                                           const juce::String& patterns, bool forSaving, bool warnAboutOverwriting,
                                           std::function<void (const juce::File&)> answer)
{
    // A window of its own, so that no window of the program (a cue-list window) covers it.
    auto chooser = std::make_shared<FileChooserBox> (title, initialLocation, patterns, forSaving, warnAboutOverwriting);
    auto& box = chooser->box;
    box.centreWithDefaultSize (mainComponent.getComponent());
    DialogLaunch::showAbove (box, mainComponent.getComponent());

    // The keyboard stays with the field showAbove() gave it to.
    box.enterModalState (false, juce::ModalCallbackFunction::create ([chooser, answer = postedAnswer (std::move (answer))] (int result) mutable
    {
        RepaintUnder::hideAndRepaint (chooser->box);
        const auto file = result != 0 ? chooser->browser.getSelectedFile (0) : juce::File();

        // The box is deleted once the framework is done with its modal state.
        juce::MessageManager::callAsync ([done = std::move (chooser)]() mutable { done.reset(); });

        if (answer != nullptr)
            answer (file);
    }), false);
}

void DialogUserPrompts::chooseFileToOpenAsync (const juce::String& title, const juce::File& initialLocation,
                                               const juce::String& patterns, std::function<void (const juce::File&)> answer)
{
    launchFileChooser (title, initialLocation, patterns, false, false, std::move (answer));
}

void DialogUserPrompts::chooseFileToSaveAsync (const juce::String& title, const juce::File& initialLocation,
                                               const juce::String& patterns, bool warnAboutOverwriting,
                                               std::function<void (const juce::File&)> answer)
{
    launchFileChooser (title, initialLocation, patterns, true, warnAboutOverwriting, std::move (answer));
}

void DialogUserPrompts::fillDialogOptions (juce::DialogWindow::LaunchOptions& options, juce::Component& content,
                                           const juce::String& title) const
{
    options.content.setNonOwned (&content);
    options.dialogTitle = juce::translate (title);
    options.dialogBackgroundColour = juce::Colour (dialogBackground);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;      // our own title bar always has the close button
    options.resizable = true;
    options.componentToCentreAround = mainComponent.getComponent();
}

void DialogUserPrompts::launchDialog (juce::DialogWindow::LaunchOptions& options,
                                      std::function<void (int, juce::Component&)> answer)
{
    // The answer is posted, and the content must outlive the window for it: content the
    // window was to own is held here instead.
    std::shared_ptr<juce::Component> owned;
    juce::Component::SafePointer<juce::Component> content (options.content.get());

    if (options.content.willDeleteObject())
    {
        owned.reset (options.content.release());
        options.content.setNonOwned (owned.get());
    }

    // Above the window it comes from (a dialog of the controllers window above that
    // window, not behind it), with the keyboard.
    auto* window = DialogLaunch::launchAbove (options);

    if (window == nullptr)
        return;

    const juce::Component::SafePointer<juce::DialogWindow> safeWindow (window);
    juce::ModalComponentManager::getInstance()->attachCallback (window, juce::ModalCallbackFunction::create (
        [safeWindow, owned, content, answer = std::move (answer)] (int result)
        {
            if (auto* w = safeWindow.getComponent())
                RepaintUnder::hideAndRepaint (*w);

            juce::MessageManager::callAsync ([owned, content, answer, result]
            {
                if (auto* c = content.getComponent(); c != nullptr && answer != nullptr)
                    answer (result, *c);
            });
        }));
}

void DialogUserPrompts::showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                       std::function<void (int)> answer)
{
    ShowThroughBoxes::showMenuAsync (menu, options, std::move (answer));
}

void DialogUserPrompts::runDialogAsync (std::unique_ptr<juce::Component> content, const juce::String& title,
                                        std::function<void (int, juce::Component&)> answer)
{
    if (content == nullptr)
        return;

    juce::DialogWindow::LaunchOptions options;
    fillDialogOptions (options, *content, title);
    options.content.setOwned (content.release());
    launchDialog (options, std::move (answer));
}
