#pragma once

#include "engine/PluginSnapshot.h"
#include "engine/PluginSnapshotList.h"
#include "engine/UserPrompts.h"

/** The program's dialogs in the form a plug-in snapshot list asks its questions:
    lent by the panels and commands that act on a list which has no prompts of its
    own. Message thread.
*/
class SnapshotUserPrompts : public PluginSnapshot::Prompts
{
public:
    explicit SnapshotUserPrompts (UserPrompts& p) : prompts (p) {}

    bool confirm (const juce::String& title, const juce::String& message) override
    {
        return prompts.askOkCancel (title, message, {}, {});
    }

    bool askForName (const juce::String& title, const juce::String& label, juce::String& name) override
    {
        return prompts.askForText (title, label, name);
    }

    void showMessage (const juce::String& title, const juce::String& message) override
    {
        prompts.showMessage (title, message);
    }

    // The answers hold nothing of these prompts: they may be handed back before them.
    void confirmAsync (const juce::String& title, const juce::String& message, std::function<void (bool)> answer) override
    {
        prompts.askOkCancelAsync (title, message, {}, {}, std::move (answer));
    }

    void askForNameAsync (const juce::String& title, const juce::String& label, const juce::String& name,
                          std::function<void (bool, const juce::String&)> answer) override
    {
        prompts.askForTextAsync (title, label, name, std::move (answer));
    }

    /** Lends the prompts to the list for its lifetime when the list has none; takes
        them back unless the list was given others meanwhile. */
    class ScopedLoan
    {
    public:
        ScopedLoan (PluginSnapshotList& l, PluginSnapshot::Prompts& lent)
            : list (l), lentPrompts (list.getPrompts() == nullptr ? &lent : nullptr)
        {
            if (lentPrompts != nullptr)
                list.setPrompts (lentPrompts);
        }

        ~ScopedLoan()
        {
            if (lentPrompts != nullptr && list.getPrompts() == lentPrompts)
                list.setPrompts (nullptr);
        }

    private:
        PluginSnapshotList& list;
        PluginSnapshot::Prompts* lentPrompts;

        JUCE_DECLARE_NON_COPYABLE (ScopedLoan)
    };

private:
    UserPrompts& prompts;

    JUCE_DECLARE_NON_COPYABLE (SnapshotUserPrompts)
};
