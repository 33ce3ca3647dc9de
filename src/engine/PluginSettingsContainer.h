#pragma once

#include "engine/PluginSnapshot.h"
#include "engine/processorSettingsContainer.h"

/** The settings of a plug-in container: those of every processor, plus the plug-in's
    current state as a snapshot and a copy of its snapshot list's tree. Used to save a
    plug-in, to carry it into a duplicate or replacement, and by global snapshots.
    Message thread only.
*/
class PluginSettingsContainer : public processorSettingsContainer
{
public:
    PluginSettingsContainer();
    /** Captures the processor at once. */
    explicit PluginSettingsContainer (QvProcessorBase& processor);
    ~PluginSettingsContainer() override;

    /** The base element, then a "Plugin" element holding "PluginSnapshot" and, when
        there is one, "PluginSnapshotList". */
    void saveToTree (juce::ValueTree& parent) const override;

    /** On a plug-in container its snapshot list (ids kept with restoreIdentity) and its
        program, chunk and parameters, unless the plug-in is in Isolate before the
        restore; then the base settings. */
    void restoreTo (QvProcessorBase& processor, bool restoreIdentity) override;

    /** The base capture; on a plug-in container also its state and snapshot list. */
    void captureFrom (QvProcessorBase& processor) override;

    /** The plug-in's state unless "pluginSettings" is excluded, then the filtered base
        settings (isolate left alone). The snapshot list is not touched. */
    virtual void recallFiltered (QvProcessorBase& processor, const ExclusionTest& isExcluded);

    /** The base element and the inner "Plugin" element, keeping the stored snapshot id. */
    virtual void loadPluginFromTree (const juce::ValueTree& parent);

    const PluginSnapshot& getSnapshot() const noexcept          { return *snapshot; }
    const juce::ValueTree& getSnapshotListTree() const noexcept { return snapshotListTree; }

private:
    std::unique_ptr<PluginSnapshot> snapshot;
    juce::ValueTree snapshotListTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSettingsContainer)
};
