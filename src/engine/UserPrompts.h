#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

struct ChainSettingsValues;

/** The questions the program asks the user and the files it asks for. Nothing in the
    model shows a window itself: the application installs an implementation that runs
    the framework's boxes, choosers and dialogs, and tests install one that answers at
    once. Every answer that is not given reads as the safe one: "No", Cancel, no file.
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

    /** Shows the plug-in chooser (sized by the caller) in a call-out box pointing at
        the screen area, runs it modally and returns the plug-in picked in it; none
        when the box was dismissed without a pick. The caller keeps the chooser. */
    virtual std::unique_ptr<juce::PluginDescription> choosePlugin (juce::Component& chooser,
                                                                   const juce::Rectangle<int>& area)
    {
        juce::ignoreUnused (chooser, area);
        return {};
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
