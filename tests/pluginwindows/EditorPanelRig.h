#pragma once

// A data module with the test plug-ins, a plug-in window manager made as the main
// content component makes it, prompts that also choose files, and answers for the
// widgets' menus: what the panels that follow the selection are tested on.

#include "app/DataModuleTestRig.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/WidgetPrompts.h"

namespace EditorPanelRig
{
    using namespace DataModuleTestRig;

    struct PanelPrompts : ScriptedPrompts
    {
        juce::File chooseFileToOpen (const juce::String& title, const juce::File&, const juce::String& patterns) override
        {
            chooserTitles.add (title + "|" + patterns);
            return fileToOpen;
        }

        juce::File chooseFileToSave (const juce::String& title, const juce::File&, const juce::String& patterns, bool) override
        {
            chooserTitles.add (title + "|" + patterns);
            return fileToSave;
        }

        void showMessage (const juce::String& title, const juce::String& message) override
        {
            messages.add (title + "|" + message);
        }

        juce::File fileToOpen, fileToSave;
        juce::StringArray chooserTitles, messages;
    };

    /** Answers each menu with a fixed item id and records its items as "text=id". */
    struct MenuAnswers : WidgetPrompts
    {
        bool askForName (const NameBox&, juce::String&) override   { return false; }

        int showMenu (const juce::PopupMenu& menu) override
        {
            ++menus;
            items.clear();

            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                if (it.getItem().itemID != 0)
                    items.add (it.getItem().text + "=" + juce::String (it.getItem().itemID));

            return answer;
        }

        /** The id of the first item whose text starts with the prefix, else 0. */
        int idOf (const juce::String& textStart) const
        {
            for (auto& item : items)
                if (item.startsWith (textStart))
                    return item.fromLastOccurrenceOf ("=", false, false).getIntValue();

            return 0;
        }

        /** The id of the item at that position of the last menu, else 0. */
        int idAt (int index) const
        {
            return items[index].fromLastOccurrenceOf ("=", false, false).getIntValue();
        }

        int answer = 0, menus = 0;
        juce::StringArray items;
    };

    struct PanelRig : ModelTestRig::RigBase<PanelPrompts>
    {
        PanelRig() : RigBase (false)
        {
            windows.addViewSet (false);
            windows.recallViewSet (0);
            dm->addProcessorAddRemoveListener (&windows);
            core().getChainManager().addListener (&windows);
        }

        ~PanelRig()
        {
            core().getChainManager().removeListener (&windows);
            dm->removeProcessorAddRemoveListener (&windows);
        }

        ChainManager& chains() const        { return core().getChainManager(); }

        /** Selects only the processor (none clears) and delivers the change message. */
        void select (QvProcessorBase* processor)
        {
            windows.setSelectedProcessor (processor);
            deliver();
        }

        static void deliver()
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

#if CORVANE_HAVE_TEST_PLUGINS
        juce::PluginDescription gain()      { return describe ("VST3", TestPluginPaths::gainVst3); }
        juce::PluginDescription midi()      { return describe ("VST3", TestPluginPaths::midiVst3); }
        juce::PluginDescription buses()     { return describe ("VST3", TestPluginPaths::busesVst3); }

        PluginContainer* load (const juce::PluginDescription& d)   { return dm->loadPlugin (d, 0, true, nullptr); }
#endif

        PluginWindowManager windows { *dm };
        MenuAnswers menu;
        WidgetPrompts::ScopedOverride menuOverride { menu };
    };
}
