#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

#include "engine/ChainSettingsValues.h"

/** The questions the program asks the user and the files it asks for. Nothing in the
    model shows a window itself: the application installs an implementation that runs
    the framework's boxes, choosers and dialogs, and tests install one that answers at
    once. Every answer that is not given reads as the safe one: "No", Cancel, no file.

    A show keeps running while a question is open (the cue tick, MIDI, MSC and OSC), so
    the program asks through the ...Async forms: they return at once and hand the answer
    to a callback later, which must find out for itself whether what it acts on is still
    there. Their defaults answer at once with the plain forms, which is what prompts that
    answer without a window (the tests') override.
    Message thread.
*/
class UserPrompts
{
public:
    virtual ~UserPrompts() = default;

    /** Asks whether a signal chain may be removed from the project (an OK/Cancel box
        with the question icon, titled removeChainTitle() and saying
        removeChainMessage(), buttons "Yes" and "No"). True only for "Yes". */
    virtual bool askRemoveChain (const juce::String& chainName) = 0;

    /** Runs the modal "Chain Settings" dialog on the values, edited in place. With
        forNewChains the dialog also offers the number of chains and their patching.
        True when the user pressed OK. */
    virtual bool editChainSettings (ChainSettingsValues& values, bool forNewChains) = 0;

    //==============================================================================
    /** An OK/Cancel question box; true only for the confirming button. Empty button
        texts mean the framework's own "OK" and "Cancel". */
    virtual bool askOkCancel (const juce::String& title, const juce::String& message,
                              const juce::String& okText, const juce::String& cancelText)
    {
        juce::ignoreUnused (title, message, okText, cancelText);
        return false;
    }

    /** A Yes/No/Cancel question box: 1 for Yes, 2 for No, 0 for Cancel. */
    virtual int askYesNoCancel (const juce::String& title, const juce::String& message)
    {
        juce::ignoreUnused (title, message);
        return 0;
    }

    /** An asynchronous warning box with a title and one sentence; never waits. */
    virtual void showWarning (const juce::String& title, const juce::String& message)
    {
        juce::ignoreUnused (title, message);
    }

    /** An asynchronous information box; never waits. */
    virtual void showMessage (const juce::String& title, const juce::String& message)
    {
        juce::ignoreUnused (title, message);
    }

    /** The information box with a button text of its own (empty: the framework's "OK"). */
    virtual void showMessageWithButton (const juce::String& title, const juce::String& message,
                                        const juce::String& buttonText)
    {
        juce::ignoreUnused (buttonText);
        showMessage (title, message);
    }

    /** What happens while a show runs (a refused or failed cue, a duplicate trigger):
        told without taking the keyboard or the mouse from any window, so that GO and the
        panic key stay live, and written to the debug log. A burst of them shows as one
        notice with a count. By default told as a warning. */
    virtual void showNotice (const juce::String& title, const juce::String& message)
    {
        showWarning (title, message);
    }

    /** A file chooser in open mode; a non-existent File() when cancelled. */
    virtual juce::File chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                         const juce::String& patterns)
    {
        juce::ignoreUnused (title, initialLocation, patterns);
        return {};
    }

    /** A file chooser in save mode (with the overwrite warning when asked); File()
        when cancelled. */
    virtual juce::File chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                         const juce::String& patterns, bool warnAboutOverwriting)
    {
        juce::ignoreUnused (title, initialLocation, patterns, warnAboutOverwriting);
        return {};
    }

    /** A box with one text field and OK/Cancel; false when cancelled, else the typed
        text is in text (which holds the initial text on entry). */
    virtual bool askForText (const juce::String& title, const juce::String& message, juce::String& text)
    {
        juce::ignoreUnused (title, message, text);
        return false;
    }

    /** Runs a modal dialog window (close button, light grey, Escape closes, centred
        on the main content) around the content, which the caller keeps owning. The
        dialog's result: 1 for the confirming button, 0 for cancel or close. */
    virtual int runDialog (juce::Component& content, const juce::String& title)
    {
        juce::ignoreUnused (content, title);
        return 0;
    }

    /** The chosen item id of a popup menu, 0 when dismissed. */
    virtual int showMenu (const juce::PopupMenu& menu)
    {
        juce::ignoreUnused (menu);
        return 0;
    }

    /** Shows the plug-in chooser (sized by the caller) in a call-out box pointing at
        the screen area, runs it modally and returns the plug-in picked in it; none
        when the box was dismissed without a pick. The caller keeps the chooser. */
    virtual std::unique_ptr<juce::PluginDescription> choosePlugin (juce::Component& chooser,
                                                                   const juce::Rectangle<int>& area)
    {
        juce::ignoreUnused (chooser, area);
        return {};
    }

    /** choosePlugin() without waiting, around a chooser the box owns: the callback gets
        the plug-in picked, none when the box was dismissed. */
    virtual void choosePluginAsync (std::unique_ptr<juce::Component> chooser, const juce::Rectangle<int>& area,
                                    std::function<void (std::unique_ptr<juce::PluginDescription> picked)> answer)
    {
        auto picked = chooser != nullptr ? choosePlugin (*chooser, area) : nullptr;

        if (answer != nullptr)
            answer (std::move (picked));
    }

    //==============================================================================
    /** askRemoveChain() without waiting: true only for "Yes". */
    virtual void askRemoveChainAsync (const juce::String& chainName, std::function<void (bool confirmed)> answer)
    {
        const auto confirmed = askRemoveChain (chainName);

        if (answer != nullptr)
            answer (confirmed);
    }

    /** editChainSettings() without waiting, on a copy of the values: the callback gets
        whether OK was pressed and the values as edited. */
    virtual void editChainSettingsAsync (const ChainSettingsValues& values, bool forNewChains,
                                         std::function<void (bool confirmed, const ChainSettingsValues& edited)> answer)
    {
        auto edited = values;
        const auto confirmed = editChainSettings (edited, forNewChains);

        if (answer != nullptr)
            answer (confirmed, edited);
    }

    /** askOkCancel() without waiting: the answer (true only for the confirming button)
        reaches the callback once the box is closed. */
    virtual void askOkCancelAsync (const juce::String& title, const juce::String& message,
                                   const juce::String& okText, const juce::String& cancelText,
                                   std::function<void (bool confirmed)> answer)
    {
        const auto confirmed = askOkCancel (title, message, okText, cancelText);

        if (answer != nullptr)
            answer (confirmed);
    }

    /** askYesNoCancel() without waiting: the callback gets 1 for Yes, 2 for No, 0 for
        Cancel (and for a box closed any other way). */
    virtual void askYesNoCancelAsync (const juce::String& title, const juce::String& message,
                                      std::function<void (int answer)> answer)
    {
        const auto given = askYesNoCancel (title, message);

        if (answer != nullptr)
            answer (given);
    }

    /** askForText() without waiting: the callback gets whether OK was pressed and the
        text in the field then (the initial text on Cancel). */
    virtual void askForTextAsync (const juce::String& title, const juce::String& message, const juce::String& text,
                                  std::function<void (bool accepted, const juce::String& text)> answer)
    {
        auto edited = text;
        const auto accepted = askForText (title, message, edited);

        if (answer != nullptr)
            answer (accepted, accepted ? edited : text);
    }

    /** chooseFileToOpen() without waiting; a non-existent File() when cancelled. */
    virtual void chooseFileToOpenAsync (const juce::String& title, const juce::File& initialLocation,
                                        const juce::String& patterns, std::function<void (const juce::File&)> answer)
    {
        const auto file = chooseFileToOpen (title, initialLocation, patterns);

        if (answer != nullptr)
            answer (file);
    }

    /** chooseFileToSave() without waiting; File() when cancelled. */
    virtual void chooseFileToSaveAsync (const juce::String& title, const juce::File& initialLocation,
                                        const juce::String& patterns, bool warnAboutOverwriting,
                                        std::function<void (const juce::File&)> answer)
    {
        const auto file = chooseFileToSave (title, initialLocation, patterns, warnAboutOverwriting);

        if (answer != nullptr)
            answer (file);
    }

    /** showMenu() without waiting, where the options say. */
    virtual void showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                std::function<void (int itemId)> answer)
    {
        juce::ignoreUnused (options);
        const auto itemId = showMenu (menu);

        if (answer != nullptr)
            answer (itemId);
    }

    /** runDialog() without waiting, around content the dialog owns: the callback gets
        the result (1 for the confirming button, 0 for cancel or close) and the content,
        which is deleted after it returns. */
    virtual void runDialogAsync (std::unique_ptr<juce::Component> content, const juce::String& title,
                                 std::function<void (int result, juce::Component& content)> answer)
    {
        if (content == nullptr)
            return;

        const auto result = runDialog (*content, title);

        if (answer != nullptr)
            answer (result, *content);
    }

    //==============================================================================
    static juce::String removeChainTitle (const juce::String& chainName)
    {
        return "Remove the signal chain " + chainName + "?";
    }

    static juce::String removeChainMessage (const juce::String& chainName)
    {
        return "Do you want to remove " + chainName + " from the project?";
    }
};
