/*
 * Puts the program's questions to the user and returns the answers as plain values: a truth value,
 * a number, a file or a text. The questions built here run a nested modal loop, so the caller
 * waits while other messages are still handled; the warning and the message return at once. Around
 * those loops a RepaintUnder step follows, through a guard object where JUCE makes the window and
 * through a direct call where the box is a local variable. The only state is the weakly held
 * component that windows are placed around.
 */
#include "ui/DialogUserPrompts.h"

#include "plugins/PluginMenuComponent.h"
#include "ui/RepaintUnder.h"
#include "ui/ThemeColours.h"
#include "ui/UiComponent.h"
#include "ui/WidgetPrompts.h"
#include "views/ChainSettingsComp.h"

void DialogUserPrompts::setMainComponent (juce::Component* component)
{
    mainComponent = component;
}

bool DialogUserPrompts::askRemoveChain (const juce::String& chainName)
{
    return askOkCancel (removeChainTitle (chainName), removeChainMessage (chainName), "Yes", "No");
}

bool DialogUserPrompts::editChainSettings (ChainSettingsValues& values, bool forNewChains)
{
    // The cast gives null both when no main component is set and when it is not a UiComponent; the
    // content then gets no data module, just as when forNewChains is false.
    auto* ui = dynamic_cast<UiComponent*> (mainComponent.getComponent());
    ChainSettingsComp content (&values, forNewChains && ui != nullptr ? ui->getDataModule() : nullptr, forNewChains);

    juce::DialogWindow::LaunchOptions options;
    fillDialogOptions (options, content, "Chain Settings");
    options.resizable = false;
    const RepaintUnder::AfterModal repaint;
    // Only exit code 1 counts as accepted: the close button and Escape end the loop with 0 and so
    // read as a refusal. The content is a local the dialog does not own, which works because the
    // loop ends before this method returns.
    return options.runModal() == 1;
}

// True only for the first button. Empty button texts fall back to the standard words, so two empty
// ones give OK and Cancel.
bool DialogUserPrompts::askOkCancel (const juce::String& title, const juce::String& message,
                                     const juce::String& okText, const juce::String& cancelText)
{
    const RepaintUnder::AfterModal repaint;
    // The null callback at the end makes JUCE block for the answer; with a callback the call would
    // return at once.
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                               juce::translate (title), juce::translate (message),
                                               okText.isEmpty() ? juce::translate ("OK") : juce::translate (okText),
                                               cancelText.isEmpty() ? juce::translate ("Cancel") : juce::translate (cancelText),
                                               mainComponent.getComponent(), nullptr);
}

// The answer is JUCE's number: 1 for Yes, 2 for No, 0 for Cancel. Tested as a truth value, No
// would pass for Yes.
int DialogUserPrompts::askYesNoCancel (const juce::String& title, const juce::String& message)
{
    const RepaintUnder::AfterModal repaint;
    return juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                                  juce::translate (title), juce::translate (message),
                                                  juce::translate ("Yes"), juce::translate ("No"),
                                                  juce::translate ("Cancel"),
                                                  mainComponent.getComponent(), nullptr);
}

// The box is still open when this returns, so callers cannot take it as read. An AfterModal guard
// would be useless here, since it would be destroyed before the box closes.
void DialogUserPrompts::showWarning (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                            juce::translate (title), juce::translate (message),
                                            juce::translate ("OK"), mainComponent.getComponent());
}

void DialogUserPrompts::showMessage (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon,
                                            juce::translate (title), juce::translate (message),
                                            juce::translate ("OK"), mainComponent.getComponent());
}

juce::File DialogUserPrompts::runFileChooser (const juce::String& title, const juce::File& initialLocation,
                                              const juce::String& patterns, bool forSaving, bool warnAboutOverwriting)
{
    // The framework's own box would take the alert windows' light background, on which the
    // browser's white labels cannot be read: this one has the main window's dark colours.
    const juce::WildcardFileFilter filter (patterns, "*", patterns);
    const auto flags = (forSaving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                       | juce::FileBrowserComponent::canSelectFiles;
    // The browser keeps a pointer to the filter and the box a reference to the browser, so they
    // are declared in this order and destroyed in reverse.
    juce::FileBrowserComponent browser (flags, initialLocation, &filter, nullptr);
    juce::FileChooserDialogBox box (juce::translate (title), {}, browser, forSaving && warnAboutOverwriting,
                                    ThemeColours::panelBackground, mainComponent.getComponent());
    box.setColour (juce::DocumentWindow::textColourId, ThemeColours::text);

    const auto chosen = box.show();
    // The box lives until the method ends, so it is hidden explicitly once answered; the browser
    // can still be read afterwards.
    RepaintUnder::hideAndRepaint (box);

    if (! chosen)
        return {};

    return browser.getSelectedFile (0);
}

juce::File DialogUserPrompts::chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns)
{
    return runFileChooser (title, initialLocation, patterns, false, false);
}

juce::File DialogUserPrompts::chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns, bool warnAboutOverwriting)
{
    return runFileChooser (title, initialLocation, patterns, true, warnAboutOverwriting);
}

// The text is the field's first content and is replaced only on OK; after Cancel the caller's text
// is unchanged. An empty entry confirmed with OK still returns true.
bool DialogUserPrompts::askForText (const juce::String& title, const juce::String& message, juce::String& text)
{
    juce::AlertWindow box (juce::translate (title), juce::translate (message),
                           juce::MessageBoxIconType::NoIcon, mainComponent.getComponent());
    box.addTextEditor ("text", text);
    box.addButton (juce::translate ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    box.addButton (juce::translate ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    WidgetPrompts::showWithKeyboardIn (box, "text");
    const auto answer = box.runModalLoop();
    RepaintUnder::hideAndRepaint (box);

    if (answer != 1)
        return false;

    text = box.getTextEditorContents ("text");
    return true;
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

// Returns the exit code the content ends its modal state with, or 0 for the close button and
// Escape, so a content that must tell acceptance apart needs another number.
int DialogUserPrompts::runDialog (juce::Component& content, const juce::String& title)
{
    juce::DialogWindow::LaunchOptions options;
    fillDialogOptions (options, content, title);
    const RepaintUnder::AfterModal repaint;
    return options.runModal();
}

std::unique_ptr<juce::PluginDescription> DialogUserPrompts::choosePlugin (juce::Component& chooser,
                                                                          const juce::Rectangle<int>& area)
{
    return PluginMenuComponent::showInCallOutBox (chooser, area);
}
