#pragma once

#include <functional>
#include <map>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "engine/PluginStateBytes.h"

class PluginContainer;

/** One stored state of a plug-in: its program, its state chunk and every parameter
    value, with the identifier string of the plug-in type it came from. Captured from
    a plug-in container and recalled onto one of the same type. Owned by a plug-in's
    snapshot list or by its stored settings; cues and panels hold it weakly.
    Message thread only.
*/
class PluginSnapshot : public juce::ChangeBroadcaster
{
public:
    /** The questions and messages the user meets. The layer above implements them;
        without one every question is answered yes and messages go nowhere. */
    class Prompts
    {
    public:
        virtual ~Prompts() = default;

        /** An OK/Cancel question; true for OK. */
        virtual bool confirm (const juce::String& title, const juce::String& message) = 0;

        /** Asks for a name, prefilled with name; true with the edited name on OK. */
        virtual bool askForName (const juce::String& title, const juce::String& label, juce::String& name) = 0;

        /** A message shown without waiting for the user. */
        virtual void showMessage (const juce::String& title, const juce::String& message) = 0;

        /** confirm() without waiting: the answer reaches the callback once given. By
            default at once, with confirm()'s. */
        virtual void confirmAsync (const juce::String& title, const juce::String& message,
                                   std::function<void (bool confirmed)> answer)
        {
            const auto confirmed = confirm (title, message);

            if (answer != nullptr)
                answer (confirmed);
        }

        /** askForName() without waiting: whether OK was pressed, and the name then (as
            given on Cancel). By default at once, with askForName()'s. */
        virtual void askForNameAsync (const juce::String& title, const juce::String& label, const juce::String& name,
                                      std::function<void (bool accepted, const juce::String& name)> answer)
        {
            auto edited = name;
            const auto accepted = askForName (title, label, edited);

            if (answer != nullptr)
                answer (accepted, accepted ? edited : name);
        }
    };

    /** Parameter index → excluded (true) or not. */
    using Exclusions = std::map<int, bool>;

    PluginSnapshot();
    ~PluginSnapshot() override;

    const juce::String& getName() const noexcept            { return name; }
    void setName (const juce::String& newName)              { name = newName; }
    int getId() const noexcept                              { return id; }
    void setId (int newId) noexcept                         { id = newId; }
    juce::int64 getUpdateTime() const noexcept              { return updateTime; }
    const juce::String& getPluginTypeId() const noexcept    { return pluginTypeId; }
    int getProgram() const noexcept                         { return program; }
    const juce::MemoryBlock& getStateChunk() const noexcept { return stateChunk->getBytes(); }
    bool hasParameters() const noexcept                     { return parametersStored; }

    bool isCompatible() const noexcept                      { return compatible; }
    void updateCompatibility (PluginContainer* container);

    int getNumParameters() const noexcept                   { return parameterValues.size(); }
    /** 0.0 beyond the stored values and for a parameter stored without a value. */
    double getParameterValue (int index) const;

    /** False for a parameter the snapshot holds no value for: recall leaves it alone. */
    bool isParameterStored (int index) const;

    /** Parameter numbers from a stored snapshot are below this. */
    static constexpr int maxParameters = 100000;

    /** The index a stored parameter's property name "P<n>" gives, or -1. */
    static int parameterIndexOf (const juce::Identifier& name);

    /** Takes the plug-in's type, time, chunk, program and parameters. With askFirst and
        the "PluginSnapshotConfirm" setting on (default on), asks first; a No changes
        nothing. Returns whether it captured. */
    bool updateFromPlugin (PluginContainer* plugin, bool askFirst, Prompts* prompts = nullptr);

    /** Whether updates ask first while "PluginSnapshotConfirm" is not in the settings;
        the options page shows the same. */
    static constexpr bool confirmUpdateByDefault = true;
    /** Whether an update asks first, as the settings say. */
    static bool asksBeforeUpdate();

    /** Sets program and chunk (with loadProgramAndChunk and no parameter excluded), then
        the stored parameters. Refused (false) on an isolated plug-in or one of another
        type. */
    bool recallTo (PluginContainer* plugin, bool loadProgramAndChunk, const Exclusions* exclusions = nullptr);

    /** While one exists (a project load), a whole recall that would give a plug-in exactly
        what the last recall within it gave is left out: a load restores every plug-in's
        own state and then the project's current state, which mostly holds the same, and a
        plug-in parses its whole state each time. Message thread; may nest. */
    class RepeatedRecallSkip
    {
    public:
        RepeatedRecallSkip();
        ~RepeatedRecallSkip();

    private:
        JUCE_DECLARE_NON_COPYABLE (RepeatedRecallSkip)
    };

    /** One pass over the show's stored state (a save, a backup, the change check): each
        plug-in is asked for its state once, however many elements hold it, and the trees
        made while the pass is in use hold every state chunk as shared bytes (a
        PluginStateBytes object as the value) instead of a copy. Only the project file's
        own encoder and digest read such trees.

        The plug-ins may be asked ahead, a few at a time over several message-loop passes;
        one whose plug-in has gone since is dropped. Message thread.
    */
    class StatePass
    {
    public:
        StatePass();
        ~StatePass();

        /** What one ask of a plug-in gave. */
        struct Captured
        {
            explicit Captured (PluginContainer& plugin);

            juce::WeakReference<PluginContainer> plugin;
            juce::String typeId;
            PluginStateBytes::Ptr chunk = PluginStateBytes::empty();
            juce::Array<float> values;
            bool hasPrograms = false;
            int program = 0;
            // The plug-in's state-change count just before it was asked.
            juce::uint64 changeCount = 0;
        };

        /** Asks the plug-in for its state now, unless this pass already did. */
        const Captured& capture (PluginContainer& plugin);

        /** Asks it again: what it gives now replaces what it gave. */
        const Captured& captureAgain (PluginContainer& plugin);

        /** How many plug-ins were asked for their state in this pass. */
        int getNumAsked() const noexcept                    { return numAsked; }

        /** While one exists, updateFromPlugin() takes what the pass captured (asking the
            plug-in only the first time) and saveToTree() writes shared bytes. */
        class Use
        {
        public:
            explicit Use (StatePass& pass);
            ~Use();

        private:
            StatePass* previous;
            JUCE_DECLARE_NON_COPYABLE (Use)
        };

    private:
        std::map<const PluginContainer*, std::unique_ptr<Captured>> captured;
        int numAsked = 0;

        JUCE_DECLARE_NON_COPYABLE (StatePass)
    };

    /** Told of each recall and fade step the show's own cues make on a plug-in (inside a
        ShowRun::Acting scope, which counts no edit): its stored state moved, and no edit
        was made. wholeState: the chunk was set, and with it everything the plug-in keeps.
        Message thread. */
    class ShowMoveListener
    {
    public:
        virtual ~ShowMoveListener() = default;
        virtual void pluginMovedByShow (PluginContainer& plugin, bool wholeState) = 0;
    };

    static void addShowMoveListener (ShowMoveListener* listener);
    static void removeShowMoveListener (ShowMoveListener* listener);

    /** True while the show's stored tree is being made (a StatePass is in use): the
        model then gives what the user last set of what the show's run moved. Message
        thread. */
    static bool isMakingStoredTree() noexcept       { return currentPass != nullptr; }

    /** Step stepNumber (from 1) of a fade planned in numSteps steps: each parameter goes
        to its start value plus stepNumber times its step, never past its stored value
        (0.0 past the stored values), and onto that value from step numSteps on. Each
        step starts from where the fade started, not from what the plug-in reports now:
        a plug-in that keeps a parameter on its interval or its choices would otherwise
        swallow every step smaller than that. A parameter whose step is 0 is left alone.
        No type check. */
    void stepParametersTowards (PluginContainer* plugin, const juce::Array<float>& startValues,
                                const juce::Array<float>& steps, int stepNumber, int numSteps,
                                const Exclusions* exclusions = nullptr);

    /** Everything but the compatible and has-parameters flags; the id only without keepOwnId. */
    void copyFrom (const PluginSnapshot& other, bool keepOwnId);

    /** The "PluginSnapshot" tree. */
    juce::ValueTree saveToTree() const;
    /** An invalid tree or one of another type changes nothing. */
    void loadFromTree (const juce::ValueTree& tree, bool readId);

    /** Writes the ".snp2" form (the binary value-tree stream of the tree) to a
        temporary file beside the target, then moves it over the target, so that a
        failed write keeps the old file. */
    juce::Result saveToFile (const juce::File& file) const;

    /** Reads a ".snp2" file, keeping the stored id. A missing, empty, truncated or
        foreign file is refused and changes nothing. */
    juce::Result loadFromFile (const juce::File& file);

    /** The tree a ".snp2" file holds, or an error saying why there is none. */
    static juce::Result readFileTree (const juce::File& file, juce::ValueTree& tree);

    /** Writes a tree as a ".snp2" file, safely (see saveToFile). */
    static juce::Result writeFileTree (const juce::File& file, const juce::ValueTree& tree);

private:
    static StatePass* currentPass;

    static bool anyExcluded (const Exclusions* exclusions);
    static bool isExcluded (const Exclusions* exclusions, int index);

    juce::String name;
    juce::int64 updateTime = 0;
    int id;
    bool compatible = true;
    juce::String pluginTypeId;
    juce::Array<float> parameterValues;
    PluginStateBytes::Ptr stateChunk = PluginStateBytes::empty();
    bool parametersStored = true;
    int program = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginSnapshot)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSnapshot)
};
