#pragma once

// Prompts that keep each menu, box, chooser and dialog open until the test answers it,
// as a user who has not clicked yet: what a running show may do meanwhile is then up
// to the test. Answers go to the oldest one open.

#include "engine/UserPrompts.h"
#include "ui/WidgetPrompts.h"

#include <deque>
#include <functional>

/** Menus and name boxes of the widgets, held. */
struct HeldWidgetPrompts : WidgetPrompts
{
    struct Menu
    {
        juce::PopupMenu menu;
        std::function<void (int)> answer;
    };

    struct NameBoxShown
    {
        NameBox box;
        juce::String name;
        std::function<void (bool, const juce::String&)> answer;
    };

    bool askForName (const NameBox&, juce::String&) override                { return false; }
    int showMenu (const juce::PopupMenu&) override                          { return 0; }

    void showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options&,
                        std::function<void (int)> answer) override
    {
        menus.push_back ({ menu, std::move (answer) });
    }

    void askForNameAsync (const NameBox& box, const juce::String& name,
                          std::function<void (bool, const juce::String&)> answer) override
    {
        nameBoxes.push_back ({ box, name, std::move (answer) });
    }

    /** The texts of the open menu's items, "" when none is open. */
    juce::StringArray itemsOfOpenMenu() const
    {
        juce::StringArray texts;

        if (! menus.empty())
            for (juce::PopupMenu::MenuItemIterator it (menus.front().menu, true); it.next();)
                if (it.getItem().itemID != 0)
                    texts.add (it.getItem().text);

        return texts;
    }

    /** Answers the oldest open menu; false when none is open. */
    bool answerMenu (int itemId)
    {
        if (menus.empty())
            return false;

        auto answer = std::move (menus.front().answer);
        menus.pop_front();

        if (answer != nullptr)
            answer (itemId);

        return true;
    }

    bool answerNameBox (bool accepted, const juce::String& name)
    {
        if (nameBoxes.empty())
            return false;

        auto answer = std::move (nameBoxes.front().answer);
        nameBoxes.pop_front();

        if (answer != nullptr)
            answer (accepted, name);

        return true;
    }

    std::deque<Menu> menus;
    std::deque<NameBoxShown> nameBoxes;
};

/** Questions, text boxes, file choosers and dialogs of the program's prompts, held on
    top of the answers the base gives at once. */
template <typename Base>
struct HeldQuestions : Base
{
    void askOkCancelAsync (const juce::String& title, const juce::String& message, const juce::String&,
                           const juce::String&, std::function<void (bool)> answer) override
    {
        questions.push_back ({ title + "|" + message, std::move (answer) });
    }

    /** Held as the OK/Cancel question it is. */
    void askRemoveChainAsync (const juce::String& chainName, std::function<void (bool)> answer) override
    {
        askOkCancelAsync (UserPrompts::removeChainTitle (chainName), UserPrompts::removeChainMessage (chainName),
                          "Yes", "No", std::move (answer));
    }

    void askYesNoCancelAsync (const juce::String& title, const juce::String& message,
                              std::function<void (int)> answer) override
    {
        threeWayQuestions.push_back ({ title + "|" + message, std::move (answer) });
    }

    void askForTextAsync (const juce::String& title, const juce::String& message, const juce::String& text,
                          std::function<void (bool, const juce::String&)> answer) override
    {
        textBoxes.push_back ({ title + "|" + message + "|" + text, std::move (answer) });
    }

    void chooseFileToOpenAsync (const juce::String& title, const juce::File&, const juce::String& patterns,
                                std::function<void (const juce::File&)> answer) override
    {
        choosers.push_back ({ title + "|" + patterns, std::move (answer) });
    }

    void chooseFileToSaveAsync (const juce::String& title, const juce::File&, const juce::String& patterns, bool,
                                std::function<void (const juce::File&)> answer) override
    {
        choosers.push_back ({ title + "|" + patterns, std::move (answer) });
    }

    void runDialogAsync (std::unique_ptr<juce::Component> content, const juce::String& title,
                         std::function<void (int, juce::Component&)> answer) override
    {
        dialogs.push_back ({ std::move (content), title, std::move (answer) });
    }

    /** Held with the values it was opened with. */
    void editChainSettingsAsync (const ChainSettingsValues& values, bool,
                                 std::function<void (bool, const ChainSettingsValues&)> answer) override
    {
        chainSettings.push_back ({ values.name, [values, answer = std::move (answer)] (bool confirmed)
                                                {
                                                    if (answer != nullptr)
                                                        answer (confirmed, values);
                                                } });
    }

    bool answerQuestion (bool yes)                                  { return answered (answerOldest (questions, yes)); }
    /** 1 for Yes, 2 for No, 0 for Cancel. */
    bool answerThreeWayQuestion (int answer)                        { return answered (answerOldest (threeWayQuestions, answer)); }
    bool answerTextBox (bool accepted, const juce::String& text)    { return answered (answerOldest (textBoxes, accepted, text)); }
    bool answerChooser (const juce::File& file)                     { return answered (answerOldest (choosers, file)); }
    /** OK (with the values it opened with) or Cancel. */
    bool answerChainSettings (bool confirmed)                       { return answered (answerOldest (chainSettings, confirmed)); }

    bool answerDialog (int result)
    {
        if (dialogs.empty())
            return false;

        auto dialog = std::move (dialogs.front());
        dialogs.pop_front();

        if (dialog.answer != nullptr)
            dialog.answer (result, *dialog.content);

        return answered (true);
    }

    /** Runs after each answer given: what the answer set going over message-loop passes
        (a project's save, check or close) can be waited for there. */
    std::function<void()> afterAnswer;

    /** Number of prompts of any kind still open. */
    size_t numOpen() const
    {
        return questions.size() + threeWayQuestions.size() + textBoxes.size() + choosers.size() + dialogs.size()
                 + chainSettings.size();
    }

    template <typename... Args>
    struct Held
    {
        juce::String asked;
        std::function<void (Args...)> answer;
    };

    struct Dialog
    {
        std::unique_ptr<juce::Component> content;
        juce::String title;
        std::function<void (int, juce::Component&)> answer;
    };

    std::deque<Held<bool>> questions;
    std::deque<Held<int>> threeWayQuestions;
    std::deque<Held<bool, const juce::String&>> textBoxes;
    std::deque<Held<const juce::File&>> choosers;
    std::deque<Dialog> dialogs;
    std::deque<Held<bool>> chainSettings;

private:
    bool answered (bool wasOpen)
    {
        if (wasOpen && afterAnswer != nullptr)
            afterAnswer();

        return wasOpen;
    }

    template <typename Queue, typename... Args>
    static bool answerOldest (Queue& queue, Args&&... args)
    {
        if (queue.empty())
            return false;

        auto answer = std::move (queue.front().answer);
        queue.pop_front();

        if (answer != nullptr)
            answer (std::forward<Args> (args)...);

        return true;
    }
};

/** The plug-in chooser held on top of the rest, until the test picks. */
template <typename Base>
struct HeldPluginChoosers : Base
{
    void choosePluginAsync (std::unique_ptr<juce::Component> chooser, const juce::Rectangle<int>&,
                            std::function<void (std::unique_ptr<juce::PluginDescription>)> answer) override
    {
        pluginChoosers.push_back ({ std::move (chooser), std::move (answer) });
    }

    /** Answers the oldest open chooser with the plug-in (none: dismissed); false when
        none is open. */
    bool answerPluginChooser (const juce::PluginDescription* picked)
    {
        if (pluginChoosers.empty())
            return false;

        auto held = std::move (pluginChoosers.front());
        pluginChoosers.pop_front();

        if (held.answer != nullptr)
            held.answer (picked != nullptr ? std::make_unique<juce::PluginDescription> (*picked) : nullptr);

        return true;
    }

    struct Chooser
    {
        std::unique_ptr<juce::Component> content;
        std::function<void (std::unique_ptr<juce::PluginDescription>)> answer;
    };

    std::deque<Chooser> pluginChoosers;
};
