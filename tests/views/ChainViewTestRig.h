#pragma once

// A data module with prompts that hand the chain settings dialog's record to the test,
// a main content component (which builds the chain view), and helpers to find and
// drive the view's parts.

#include "app/DataModuleTestRig.h"

#include "app/UiComponent.h"
#include "engine/ChainSettingsValues.h"
#include "engine/ProcessorChain.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/WidgetPrompts.h"
#include "views/ChainViewComp.h"

#if CORVANE_HAVE_TEST_PLUGINS
 #include "TestPluginPaths.h"
#endif

namespace ChainViewTestRig
{
    using DataModuleTestRig::pumpUntil;
    using DataModuleTestRig::Wire;
    using ChainViewTest = DataModuleTestRig::SettingsFolderTest;

    /** Answers the chain settings dialog with whatever the test puts in onEdit. */
    struct ChainPrompts : DataModuleTestRig::ScriptedPrompts
    {
        bool editChainSettings (ChainSettingsValues& values, bool forNewChains) override
        {
            ++edits;
            offered = values;
            return onEdit != nullptr && onEdit (values, forNewChains);
        }

        std::function<bool (ChainSettingsValues&, bool)> onEdit;
        ChainSettingsValues offered;
        int edits = 0;
    };

    struct Rig : ModelTestRig::RigBase<ChainPrompts>
    {
        Rig() : RigBase (false) {}

        ChainManager& chains() const        { return core().getChainManager(); }

#if CORVANE_HAVE_TEST_PLUGINS
        juce::PluginDescription gain()      { return describe ("VST3", TestPluginPaths::gainVst3); }
        juce::PluginDescription midi()      { return describe ("VST3", TestPluginPaths::midiVst3); }
#endif

        /** A chain of gain plug-ins named after the letters. */
        ProcessorChain* chainOf (const juce::String& name, const juce::String& letters)
        {
            auto* chain = chains().createChain (name);

            if (chain != nullptr)
                for (auto letter : letters)
                    if (auto* p = loadIntoChain (gainDescription(), *chain))
                        p->setName (juce::String::charToString (letter), false);

            return chain;
        }

        const juce::PluginDescription& gainDescription()
        {
#if CORVANE_HAVE_TEST_PLUGINS
            if (gainCache.name.isEmpty())
                gainCache = gain();
#endif
            return gainCache;
        }

        std::set<Wire> wiresOf (juce::uint32 id) const
        {
            std::set<Wire> result;

            for (auto& w : allWires())
                if (std::get<0> (w) == id || std::get<2> (w) == id)
                    result.insert (w);

            return result;
        }

        void openVirtual (const juce::String& name, int numInputs, int numOutputs)
        {
            openVirtualDevice (name, numInputs, numOutputs, 0, [this, numInputs, numOutputs]
            {
                return core().getActiveInputNames().size() == numInputs
                    && core().getActiveOutputNames().size() == numOutputs;
            });
        }

        juce::PluginDescription gainCache;
    };

    /** The member names of a chain, in order, e.g. "B C A"; a copy (which has the
        plug-in's own name) reads "+". */
    inline juce::String namesOf (const ProcessorChain& chain)
    {
        juce::StringArray names;

        for (int i = 0; i < chain.getNumProcessors(); ++i)
        {
            const auto name = chain.getProcessor (i)->getName();
            names.add (name.length() == 1 ? name : "+");
        }

        return names.joinIntoString (" ");
    }

    template <typename Type = juce::Component>
    Type* child (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                return dynamic_cast<Type*> (c);

        ADD_FAILURE() << "no child " << name;
        return nullptr;
    }

    /** Picks a menu item by its text, or dismisses the menu (an empty text), and
        records every menu it was shown. */
    struct MenuPicker : WidgetPrompts
    {
        bool askForName (const NameBox&, juce::String&) override   { return false; }

        int showMenu (const juce::PopupMenu& menu) override
        {
            ++shown;
            juce::StringArray texts;

            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                texts.add (it.getItem().text);

            lastTexts = texts;

            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                if (pick.isNotEmpty() && it.getItem().text == pick)
                    return it.getItem().itemID;

            return 0;
        }

        juce::String pick;
        juce::StringArray lastTexts;
        int shown = 0;
    };
}
