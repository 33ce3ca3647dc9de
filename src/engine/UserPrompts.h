#pragma once

#include <juce_core/juce_core.h>

struct ChainSettingsValues;

/** The questions the engine asks the user. The engine never shows a window itself:
    the application installs an implementation that runs the dialogs, and tests
    install one that answers at once. Message thread.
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

    static juce::String removeChainTitle (const juce::String& chainName)
    {
        return "Remove the signal chain " + chainName + "?";
    }

    static juce::String removeChainMessage (const juce::String& chainName)
    {
        return "Do you want to remove " + chainName + " from the project?";
    }
};
