#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/PluginEnvironment.h"
#include "engine/QvProcessorBase.h"

/** The lower layer of a plug-in container: it owns one loaded plug-in instance,
    answers the framework's processor interface mostly by passing each call on to the
    plug-in, and keeps the container's buses in step with the plug-in's.

    The container starts with exactly the plug-in's buses; a bus added or removed
    through the container is added to or removed from the plug-in first, and layouts
    are only accepted when the plug-in accepts them. Without a plug-in every call
    does nothing and answers false, zero, an empty string or no editor.

    Message thread, except the calls the graph makes on the audio thread
    (processBlockBypassed) and those the plug-in makes back (the listener callbacks,
    on whatever thread the plug-in reports from).
*/
class PluginContainerBase : public QvProcessorBase,
                            public juce::AudioProcessorListener
{
public:
    /** The widest bus the framework can describe to a VST3 plug-in. */
    static constexpr int maxVst3BusChannels = 37;

    /** What a container asks of the signal chain it is a member of. The chain
        implements it; both functions are the chain's own processor functions. */
    class ParentChain
    {
    public:
        virtual ~ParentChain() = default;
        virtual const juce::String getName() const = 0;
        /** Recomputes the chain's latency from its members. */
        virtual void updateLatency() = 0;
        /** Channels of the chain's main output bus: what a muted member silences. 0 when
            the chain has none (the member then silences its own main outputs). */
        virtual int getMainOutputChannels() const       { return 0; }
        /** Channels of the buffer the chain hands its members. */
        virtual int getWorkChannels() const             { return 0; }
    };

    PluginContainerBase (std::unique_ptr<juce::AudioPluginInstance> plugin, PluginEnvironment* environment);

    /** Suspends the plug-in under its callback lock, releases it when it is
        prepared, and deletes it. */
    ~PluginContainerBase() override;

    juce::AudioPluginInstance* getPlugin() const noexcept  { return plugin.get(); }
    PluginEnvironment* getPluginEnvironment() const noexcept { return pluginEnvironment; }

    bool isInChain() const noexcept                 { return inChain; }
    ParentChain* getParentChain() const noexcept    { return parentChain; }

    /** Called by the chain that takes this container in. */
    void setParentChain (ParentChain* chain) noexcept;
    /** Marks the container as a chain member or a graph node of its own. */
    void setInChain (bool isInAChain) noexcept      { inChain = isInAChain; }

    /** The layout on the container, then on the plug-in, then channelsChanged to the
        processor listeners. True when both took it. */
    bool applyBusesLayout (const BusesLayout& layout);

    // Passed on to the plug-in.
    void releaseResources() override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    bool canAddBus (bool isInput) const override;
    bool canRemoveBus (bool isInput) const override;
    bool supportsDoublePrecisionProcessing() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool supportsMPE() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // The index-based parameter calls, answered from the plug-in's parameters as the
    // framework's plug-in instance answers them.
    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    juce::String getParameterName (int index, int maximumStringLength) override;
    juce::String getParameterID (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    using juce::AudioProcessor::getParameterText;
    int getParameterNumSteps (int index) override;
    float getParameterDefaultValue (int index) override;
    juce::String getParameterLabel (int index) const override;
    bool isParameterOrientationInverted (int index) const override;
    void setParameter (int index, float newValue) override;
    bool isParameterAutomatable (int index) const override;
    bool isMetaParameter (int index) const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    /** A stored state is handed to the plug-in only when it passes this: the framework's
        XML-in-binary form must hold UTF-8 text. */
    static bool isStateSafeToHandOver (const void* data, int sizeInBytes);

    /** The plug-in gets a copy of the bytes: the caller's may be a stored state that the
        show shares with its snapshots and backups, and the framework's VST2 hosting hands
        a plug-in a pointer into what it is given, which the plug-in may write into. */
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    /** Only passed on: the container tells its listeners itself where its channels
        change. */
    void numChannelsChanged() override;
    void numBusesChanged() override;
    void processorLayoutsChanged() override;

    /** Gives the plug-in the rate, the block size and the container's layout (which
        it may refuse, keeping its own), then prepares it. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Keeps the play head and hands it on to the plug-in. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;

    // Gesture notifications of the plug-in mean nothing here.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override {}
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override {}

protected:
    /** Both answer what the plug-in answers for the layout, and false when its bus
        counts differ from the plug-in's or a bus is wider than its format can name. */
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    bool canApplyBusesLayout (const BusesLayout& layout) const override;

    /** A bus is added to or removed from the plug-in first; a new container bus
        copies the plug-in's new bus. */
    bool canApplyBusCountChange (bool isInput, bool isAddingBuses, BusProperties& outNewBusProperties) override;

    juce::AudioProcessorParameter* getPluginParameter (int index) const;

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    PluginEnvironment* const pluginEnvironment;
    bool inChain = false;
    ParentChain* parentChain = nullptr;

private:
    bool pluginPrepared = false;   // between prepareToPlay and releaseResources

    static BusesProperties busesOf (const juce::AudioPluginInstance* plugin);
    void matchPluginBusCounts();
    bool fitsTheFormat (const BusesLayout& layout) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginContainerBase)
};
