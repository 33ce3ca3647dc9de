#pragma once

#include "cueui/CueEditorContentBase.h"

class PluginCueAction;
class QvProcessorBase;

/** The base of the pages that aim a cue at one processor: it fills their processor
    selector and resolves the selector's choice. Message thread.
*/
class PluginCueEditorContentBase  : public CueEditorContentBase
{
public:
    using CueEditorContentBase::CueEditorContentBase;

    /** The page reacts to a new choice in its processor selector. */
    virtual void processorSelectionChanged() = 0;

    /** Lists the loaded plug-ins (those inside chains only with listChainMembers), a
        separator and the chains, each under its processor id, and selects the cue's
        processor. Without a cue the combo stays empty. */
    void fillProcessorCombo (juce::ComboBox& combo, PluginCueAction* pluginCue, bool listChainMembers);

    /** The loaded plug-in, else the chain, whose id the combo has selected; none. */
    QvProcessorBase* getSelectedProcessor (juce::ComboBox& combo);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCueEditorContentBase)
};
