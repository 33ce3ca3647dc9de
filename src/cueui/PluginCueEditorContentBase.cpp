/*
 * Fills a processor selector from the loaded plug-ins and the chains, and turns its choice back
 * into a processor. Both directions share one key, the processor id, stored as the combo's item
 * id. The combo is changed silently throughout, so filling it does not reach a page's combo
 * listener as if the user had chosen.
 */
#include "cueui/PluginCueEditorContentBase.h"

#include "app/DataModule.h"
#include "cues/PluginCueAction.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "plugins/PluginManager.h"

namespace
{
    // JUCE combos keep id 0 for no selection and do not accept empty item text, so such processors
    // are left out.
    void addProcessorItem (juce::ComboBox& combo, const QvProcessorBase& processor)
    {
        const auto id = (int) processor.getId();
        const auto name = processor.getName();

        if (id != 0 && name.isNotEmpty())
            combo.addItem (name, id);
    }
}

void PluginCueEditorContentBase::fillProcessorCombo (juce::ComboBox& combo, PluginCueAction* pluginCue,
                                                     bool listChainMembers)
{
    combo.clear (juce::dontSendNotification);

    if (pluginCue == nullptr || dataModule == nullptr)
        return;

    if (auto* plugins = dataModule->getPluginManager())
    {
        for (int i = 0; i < plugins->getNumPlugins(); ++i)
            if (auto* plugin = plugins->getPlugin (i))
                if (listChainMembers || ! plugin->isInChain())
                    addProcessorItem (combo, *plugin);
    }

    combo.addSeparator();

    if (auto* core = dataModule->getAudioCore())
    {
        auto& chains = core->getChainManager();

        for (int i = 0; i < chains.getNumChains(); ++i)
            if (auto* chain = chains.getChain (i))
                addProcessorItem (combo, *chain);
    }

    // A processor that was not listed, such as a chain member when listChainMembers is false,
    // leaves the combo blank.
    combo.setSelectedId (pluginCue->getPluginId(), juce::dontSendNotification);
}

QvProcessorBase* PluginCueEditorContentBase::getSelectedProcessor (juce::ComboBox& combo)
{
    const int selectedId = combo.getSelectedId();

    // Ids are unsigned: one past 2^31 reads as negative here and is still a processor.
    if (selectedId == 0 || dataModule == nullptr)
        return nullptr;

    return dataModule->getProcessorById ((juce::uint32) selectedId);
}
