#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

#include "app/ProcessorAddRemoveListener.h"
#include "engine/ChainManager.h"
#include "views/LinkedViewport.h"
#include "views/PatchGridLabelArea.h"
#include "views/PatchGridXpointArea.h"

class DataModule;

/** Main view 3 ("Patch"): the crosspoint grid of the router's audio patch. Each audio
    output channel of a source (device inputs, audio cues, chains, plug-ins outside
    chains) is a row, each audio input channel of a destination (device outputs, chains,
    plug-ins outside chains) a column, and a filled cell one connection.

    It follows processors as the data module and the chain manager announce them, and
    the device channels as the audio core changes. Five buttons in the lower left corner
    hide or show groups of rows and columns; their states live in the settings file.
    Message thread only.
*/
class PatchGridView  : public juce::Component,
                       public ProcessorAddRemoveListener,
                       public ChainManager::Listener,
                       public juce::Button::Listener,
                       private juce::ChangeListener,
                       private juce::AsyncUpdater
{
public:
    explicit PatchGridView (DataModule& dataModule);
    ~PatchGridView() override;

    // Each stores the group's state, shows or hides its nodes and sets its button
    // (on while the group is hidden).
    void setHardwareInputsShown (bool shouldBeShown);
    void setHardwareOutputsShown (bool shouldBeShown);
    void setChainInputsShown (bool shouldBeShown);
    void setChainOutputsShown (bool shouldBeShown);
    void setAudioCueOutputsShown (bool shouldBeShown);

    /** Takes the device nodes' current channels, after the device setup changed. */
    void refreshHardwareChannels();

    void buttonClicked (juce::Button* button) override;

    // Plug-ins from the data module, chains from the chain manager; only graph nodes
    // get rows and columns.
    void processorAdded (PluginContainer* plugin) override;
    void processorAboutToBeRemoved (PluginContainer* plugin) override;
    void processorAddedByUser (PluginContainer*) override       {}
    void processorAdded (QvProcessorBase* processor) override;
    void processorAboutToBeRemoved (QvProcessorBase* processor) override;

    PatchGridLabelArea& getSourceLabels() noexcept              { return sourceLabels; }
    PatchGridLabelArea& getDestinationLabels() noexcept         { return destinationLabels; }
    PatchGridXpointArea& getXpointArea() noexcept               { return xpoints; }
    LinkedViewport& getRowViewport() noexcept                   { return rowViewport; }
    LinkedViewport& getColumnViewport() noexcept                { return columnViewport; }
    LinkedViewport& getXpointViewport() noexcept                { return xpointViewport; }

    static constexpr int labelDepth = 150;
    static constexpr int buttonSize = 37;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct Group;
    static const std::array<Group, 5>& getGroups();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;

    void addExistingProcessors();
    void setGroupShown (const Group& group, bool shouldBeShown);
    juce::Button& buttonFor (const Group& group);

    DataModule& dataModule;

    LinkedViewport rowViewport, columnViewport, xpointViewport;
    PatchGridLabelArea sourceLabels, destinationLabels;
    PatchGridXpointArea xpoints;
    juce::OwnedArray<juce::Button> buttons;   // in the order of the groups

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchGridView)
};
