#pragma once

#include "cues/CueAction.h"

class QvProcessorBase;

/** A cue action aimed at one processor (a loaded plug-in or a chain), kept by its id
    ("PluginId") and found again through the plug-in manager, then the chain manager,
    each time the cue is fired. The audio route, gain change, MIDI route, plug-in state
    and plug-in snapshot cues derive from it. Message thread.
*/
class PluginCueAction  : public CueAction
{
public:
    explicit PluginCueAction (int typeId);
    ~PluginCueAction() override;

    void saveToTree (juce::ValueTree& tree) const override;
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    void prepareToFire (DataModule* dataModule) override;

    int getPluginId() const noexcept                    { return pluginId; }
    QvProcessorBase* getProcessor() const               { return target.get(); }

    /** Aims the cue at the processor (none: id 0), renames it by its kind and sends
        its change message. */
    void setProcessor (QvProcessorBase* processor);

    /** The loaded plug-in with the cue's id, else the chain with it, else none; kept
        as the target. */
    QvProcessorBase* resolveProcessor (DataModule* dataModule);

private:
    int pluginId = 0;
    juce::WeakReference<QvProcessorBase> target;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCueAction)
};
