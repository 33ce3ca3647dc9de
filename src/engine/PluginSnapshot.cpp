#include "engine/PluginSnapshot.h"
#include "engine/AppSettings.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/PluginContainer.h"
#include "engine/SafeFileWrite.h"
#include "engine/ShowRun.h"
#include "engine/TreeStreamCheck.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int fileBufferSize = 16384;

    juce::Identifier parameterName (int index)
    {
        return "P" + juce::String (index);
    }

    // A parameter the stored snapshot has no value for: its recall leaves it alone.
    constexpr float notStored = std::numeric_limits<float>::quiet_NaN();

    bool isStored (float value)         { return ! std::isnan (value); }
}

int PluginSnapshot::parameterIndexOf (const juce::Identifier& name)
{
    const auto text = name.toString();

    if (! text.startsWithChar ('P') || text.length() < 2 || text.length() > 7
         || ! text.substring (1).containsOnly ("0123456789"))
        return -1;

    const auto index = text.substring (1).getIntValue();
    return index < maxParameters ? index : -1;
}

// The pass the trees being made now belong to; message thread.
PluginSnapshot::StatePass* PluginSnapshot::currentPass = nullptr;

namespace
{
    juce::ListenerList<PluginSnapshot::ShowMoveListener>& showMoveListeners()
    {
        static juce::ListenerList<PluginSnapshot::ShowMoveListener> listeners;
        return listeners;
    }

    void tellShowMove (PluginContainer& plugin, bool wholeState)
    {
        if (ShowRun::isActing())
            showMoveListeners().call ([&] (PluginSnapshot::ShowMoveListener& l) { l.pluginMovedByShow (plugin, wholeState); });
    }
}

void PluginSnapshot::addShowMoveListener (ShowMoveListener* listener)
{
    showMoveListeners().add (listener);
}

void PluginSnapshot::removeShowMoveListener (ShowMoveListener* listener)
{
    showMoveListeners().remove (listener);
}

PluginSnapshot::PluginSnapshot()
    : id ((int) juce::Time::getMillisecondCounter())
{
}

PluginSnapshot::~PluginSnapshot()
{
    masterReference.clear();
}

void PluginSnapshot::updateCompatibility (PluginContainer* container)
{
    compatible = container != nullptr && pluginTypeId == container->getPluginIdentifierString();
}

double PluginSnapshot::getParameterValue (int index) const
{
    return isParameterStored (index) ? (double) parameterValues.getUnchecked (index) : 0.0;
}

bool PluginSnapshot::isParameterStored (int index) const
{
    return parametersStored && juce::isPositiveAndBelow (index, parameterValues.size())
            && isStored (parameterValues.getUnchecked (index));
}

bool PluginSnapshot::anyExcluded (const Exclusions* exclusions)
{
    if (exclusions != nullptr)
        for (auto& entry : *exclusions)
            if (entry.second)
                return true;

    return false;
}

bool PluginSnapshot::isExcluded (const Exclusions* exclusions, int index)
{
    if (exclusions == nullptr)
        return false;

    const auto found = exclusions->find (index);
    return found != exclusions->end() && found->second;
}

bool PluginSnapshot::asksBeforeUpdate()
{
    return AppSettings::get().getBoolValue (IDs::PluginSnapshotConfirm, confirmUpdateByDefault);
}

//==============================================================================
PluginSnapshot::StatePass::Captured::Captured (PluginContainer& container)
    : plugin (&container),
      typeId (container.getPluginIdentifierString()),
      changeCount (container.getStateChangeCount())
{
    auto* instance = container.getPlugin();

    if (instance == nullptr)
        return;

    juce::MemoryBlock bytes;
    instance->getStateInformation (bytes);
    chunk = new PluginStateBytes (std::move (bytes));

    const auto& parameters = instance->getParameters();
    values.resize (parameters.size());

    for (int i = 0; i < parameters.size(); ++i)
        values.set (i, parameters.getUnchecked (i)->getValue());

    hasPrograms = instance->getNumPrograms() > 0;

    if (hasPrograms)
        program = instance->getCurrentProgram();
}

bool PluginSnapshot::updateFromPlugin (PluginContainer* container, bool askFirst, Prompts* prompts)
{
    auto* plugin = container != nullptr ? container->getPlugin() : nullptr;

    if (plugin == nullptr)
        return false;

    if (askFirst && prompts != nullptr
         && asksBeforeUpdate()
         && ! prompts->confirm (TRANS ("Update Snapshot"), TRANS ("Do you want to update ") + name + "?"))
        return false;

    compatible = true;
    updateTime = juce::Time::currentTimeMillis();

    const auto taken = currentPass != nullptr ? currentPass->capture (*container)
                                              : StatePass::Captured (*container);
    pluginTypeId = taken.typeId;
    stateChunk = taken.chunk;
    parameterValues = taken.values;

    if (taken.hasPrograms)
        program = taken.program;

    parametersStored = true;
    return true;
}

PluginSnapshot::StatePass::StatePass() = default;
PluginSnapshot::StatePass::~StatePass() = default;

const PluginSnapshot::StatePass::Captured& PluginSnapshot::StatePass::capture (PluginContainer& plugin)
{
    auto& slot = captured[&plugin];

    // Another plug-in now at the address of one captured earlier in the pass and gone.
    if (slot != nullptr && slot->plugin.get() != &plugin)
        slot.reset();

    if (slot == nullptr)
    {
        slot = std::make_unique<Captured> (plugin);
        ++numAsked;
    }

    return *slot;
}

const PluginSnapshot::StatePass::Captured& PluginSnapshot::StatePass::captureAgain (PluginContainer& plugin)
{
    auto& slot = captured[&plugin];
    slot = std::make_unique<Captured> (plugin);
    ++numAsked;
    return *slot;
}

PluginSnapshot::StatePass::Use::Use (StatePass& pass)
    : previous (currentPass)
{
    currentPass = &pass;
}

PluginSnapshot::StatePass::Use::~Use()
{
    currentPass = previous;
}

namespace
{
    // The innermost skip's number while any exists, 0 otherwise; never reused.
    juce::uint32 currentSkipScope = 0, lastSkipScope = 0;
    int numSkipScopes = 0;

    juce::uint64 mixInto (juce::uint64 hash, const void* data, size_t size) noexcept
    {
        const auto* bytes = static_cast<const unsigned char*> (data);

        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;

        return hash;
    }
}

PluginSnapshot::RepeatedRecallSkip::RepeatedRecallSkip()
{
    if (numSkipScopes++ == 0)
        currentSkipScope = ++lastSkipScope == 0 ? ++lastSkipScope : lastSkipScope;
}

PluginSnapshot::RepeatedRecallSkip::~RepeatedRecallSkip()
{
    if (--numSkipScopes == 0)
        currentSkipScope = 0;
}

bool PluginSnapshot::recallTo (PluginContainer* container, bool loadProgramAndChunk, const Exclusions* exclusions)
{
    auto* plugin = container != nullptr ? container->getPlugin() : nullptr;

    if (plugin == nullptr || container->isIsolated())
        return false;

    // Program and chunk would overwrite the parameters left out.
    if (anyExcluded (exclusions))
        loadProgramAndChunk = false;

    if (pluginTypeId != container->getPluginIdentifierString())
        return false;

    // Only a whole recall counts: one with exclusions leaves the rest as it finds it.
    if (currentSkipScope != 0 && ! anyExcluded (exclusions))
    {
        auto fingerprint = mixInto (14695981039346656037ull, &loadProgramAndChunk, sizeof (loadProgramAndChunk));
        fingerprint = mixInto (fingerprint, &program, sizeof (program));
        fingerprint = mixInto (fingerprint, stateChunk->getBytes().getData(), stateChunk->getBytes().getSize());
        fingerprint = mixInto (fingerprint, &parametersStored, sizeof (parametersStored));
        fingerprint = mixInto (fingerprint, parameterValues.begin(), sizeof (float) * (size_t) parameterValues.size());
        fingerprint = juce::jmax ((juce::uint64) 1, fingerprint);

        if (container->getLastRecallFingerprint (currentSkipScope) == fingerprint)
            return true;

        container->setLastRecallFingerprint (currentSkipScope, fingerprint);
    }

    // The values below go to the plug-in past the container's own calls.
    container->noteStateChange();

    if (loadProgramAndChunk)
    {
        if (juce::isPositiveAndBelow (program, plugin->getNumPrograms()))
            plugin->setCurrentProgram (program);

        // An empty chunk is handed over too (through a valid pointer): the plug-in
        // decides what a state of nothing means.
        const auto& chunk = stateChunk->getBytes();

        if (chunk.isEmpty())
        {
            static const char noState = 0;
            plugin->setStateInformation (&noState, 0);
        }
        else
        {
            container->setStateInformation (chunk.getData(), (int) chunk.getSize());
        }
    }

    const auto& parameters = plugin->getParameters();

    // The values follow the plug-in's parameters as it reports them now: those past
    // every stored index start at 0.0, those it no longer has are dropped.
    parameterValues.resize (parameters.size());

    // parameters the snapshot holds no value for keep theirs
    if (parametersStored)
        for (int i = 0; i < juce::jmin (parameters.size(), parameterValues.size()); ++i)
            if (! isExcluded (exclusions, i) && isStored (parameterValues.getUnchecked (i)))
                parameters.getUnchecked (i)->setValue (parameterValues.getUnchecked (i));

    tellShowMove (*container, loadProgramAndChunk);
    return true;
}

void PluginSnapshot::stepParametersTowards (PluginContainer* container, const juce::Array<float>& startValues,
                                            const juce::Array<float>& steps, int stepNumber, int numSteps,
                                            const Exclusions* exclusions)
{
    auto* plugin = container != nullptr ? container->getPlugin() : nullptr;

    if (plugin == nullptr || ! parametersStored)
        return;

    const auto& parameters = plugin->getParameters();
    const auto count = juce::jmin (steps.size(), startValues.size(), parameters.size());

    for (int i = 0; i < count; ++i)
    {
        // A parameter past the stored values heads for 0.0, as its recall sets it; one
        // stored without a value is left alone.
        if (isExcluded (exclusions, i)
             || (i < parameterValues.size() && ! isStored (parameterValues.getUnchecked (i))))
            continue;

        const auto step = steps.getUnchecked (i);

        if (step == 0.0f)
            continue;

        const auto start = startValues.getUnchecked (i);
        const auto target = (float) getParameterValue (i);
        auto next = stepNumber >= numSteps ? target
                                           : (float) ((double) start + (double) stepNumber * (double) step);

        if ((start > target && next < target) || (start < target && next > target))
            next = target;

        auto* parameter = parameters.getUnchecked (i);

        if (next != parameter->getValue())
        {
            parameter->setValue (next);
            container->noteStateChange();
        }
    }

    tellShowMove (*container, false);
}

void PluginSnapshot::copyFrom (const PluginSnapshot& other, bool keepOwnId)
{
    stateChunk = other.stateChunk;
    parameterValues = other.parameterValues;
    name = other.name;
    updateTime = other.updateTime;
    pluginTypeId = other.pluginTypeId;
    program = other.program;
    // A copy of a snapshot without parameters must not recall its empty values as zeros.
    parametersStored = other.parametersStored;

    if (! keepOwnId)
        id = other.id;
}

juce::ValueTree PluginSnapshot::saveToTree() const
{
    juce::ValueTree tree (IDs::PluginSnapshot);
    tree.setProperty (IDs::name, name, nullptr);
    tree.setProperty (IDs::uId, (juce::int64) (juce::uint32) id, nullptr);
    tree.setProperty (IDs::updateTime, updateTime, nullptr);
    tree.setProperty (IDs::pluginTypeId, pluginTypeId, nullptr);
    tree.setProperty (IDs::loadedPreset, program, nullptr);
    // Within a pass the tree points at the captured bytes; any other tree holds a copy.
    if (currentPass != nullptr)
        tree.setProperty (IDs::chunkData, juce::var (stateChunk.get()), nullptr);
    else
        tree.setProperty (IDs::chunkData, juce::var (stateChunk->getBytes()), nullptr);

    juce::ValueTree parameters (IDs::parameters);

    if (parametersStored)
        for (int i = 0; i < parameterValues.size(); ++i)
            if (isStored (parameterValues.getUnchecked (i)))
                parameters.setProperty (parameterName (i), (double) parameterValues.getUnchecked (i), nullptr);

    tree.appendChild (parameters, nullptr);
    return tree;
}

void PluginSnapshot::loadFromTree (const juce::ValueTree& tree, bool readId)
{
    if (! tree.isValid() || ! tree.hasType (IDs::PluginSnapshot))
        return;

    name = tree[IDs::name].toString();
    updateTime = InputChecks::readInt64 (tree[IDs::updateTime]);
    pluginTypeId = tree[IDs::pluginTypeId].toString();
    juce::int64 storedProgram = 0;
    // -1 is a plug-in without a current program: recall then changes none.
    program = InputChecks::readWholeNumber (tree[IDs::loadedPreset], -1, std::numeric_limits<int>::max(), storedProgram)
                ? (int) storedProgram : 0;

    stateChunk = PluginStateBytes::empty();

    if (auto* chunk = tree[IDs::chunkData].getBinaryData())
        stateChunk = new PluginStateBytes (juce::MemoryBlock (*chunk));
    else if (auto* shared = PluginStateBytes::fromVar (tree[IDs::chunkData]))
        stateChunk = shared;

    const auto parameters = tree.getChildWithName (IDs::parameters);

    // No element, or an empty one: no parameters stored. The values held are grown to
    // the "P<n>" entries the element holds, never shrunk (its other properties are no
    // parameters, and saving writes none of them); one the element does not give
    // (missing or not a finite number) keeps what it held, and a new one leaves its
    // parameter alone at recall.
    parametersStored = false;

    if (parameters.isValid() && parameters.getNumProperties() > 0)
    {
        for (int i = 0; i < parameters.getNumProperties(); ++i)
        {
            const auto propertyName = parameters.getPropertyName (i);
            const auto index = parameterIndexOf (propertyName);
            const auto& value = parameters.getProperty (propertyName);

            if (index < 0)
                continue;

            // a damaged value still counts as stored range, so recall leaves it alone
            while (parameterValues.size() <= index)
                parameterValues.add (notStored);

            parametersStored = true;

            // parameters take 0 to 1; anything else (1e308 would become infinity) is not taken
            if (InputChecks::isMissingOrFinite (value) && ! value.isString() && ! value.isVoid())
                if (const auto v = (double) value; v >= 0.0 && v <= 1.0)
                    parameterValues.set (index, (float) v);
        }
    }

    if (readId)
        id = (int) (juce::uint32) InputChecks::readInt64 (tree[IDs::uId]);
}

juce::Result PluginSnapshot::writeFileTree (const juce::File& file, const juce::ValueTree& tree)
{
    // Written beside the target and moved over it, so the old file survives a failure.
    juce::MemoryOutputStream data;
    tree.writeToStream (data);

    return SafeFileWrite::write (file, [&data] (juce::OutputStream& out)
    {
        return out.write (data.getData(), data.getDataSize());
    }, fileBufferSize);
}

juce::Result PluginSnapshot::readFileTree (const juce::File& file, juce::ValueTree& tree)
{
    const auto fail = [&file] (const juce::String& why)
    {
        return juce::Result::fail (file.getFileName() + " is not a plug-in snapshot file: " + why);
    };

    juce::MemoryBlock data;

    if (InputChecks::readRegularFile (file, data, InputChecks::maxDocumentBytes).failed())
        return juce::Result::fail ("Could not read " + file.getFullPathName());

    if (data.isEmpty())
        return fail ("it is empty");

    // Checked before parsing: the reader trusts the counts it finds in the stream.
    const juce::String typeName (IDs::PluginSnapshot.toString());
    const auto typeBytes = typeName.getNumBytesAsUTF8() + 1;

    if (data.getSize() < typeBytes || std::memcmp (data.getData(), typeName.toRawUTF8(), typeBytes) != 0)
        return fail ("it holds no plug-in snapshot");

    // The framework's reader trusts every count and recurses once a level: the whole
    // stream is walked first.
    if (! TreeStreamCheck::isWholeTreeStream (data.getData(), data.getSize()))
        return fail ("it is damaged or cut short");

    // The file is one tree and nothing else: a stream that stops early or runs on
    // past the tree is not ours.
    juce::MemoryInputStream stream (data, false);
    auto read = juce::ValueTree::readFromStream (stream);

    if (! read.isValid() || ! read.hasType (IDs::PluginSnapshot))
        return fail ("it holds no plug-in snapshot");

    if (stream.getPosition() != (juce::int64) data.getSize())
        return fail ("it does not end where the snapshot ends");

    // A cut-off stream reads back as a shorter tree; writing it again must give the file.
    juce::MemoryOutputStream check;
    read.writeToStream (check);

    if (check.getDataSize() != data.getSize() || std::memcmp (check.getData(), data.getData(), data.getSize()) != 0)
        return fail ("it is damaged or cut short");

    tree = read;
    return juce::Result::ok();
}

juce::Result PluginSnapshot::saveToFile (const juce::File& file) const
{
    return writeFileTree (file, saveToTree());
}

juce::Result PluginSnapshot::loadFromFile (const juce::File& file)
{
    juce::ValueTree tree;
    const auto result = readFileTree (file, tree);

    if (result.wasOk())
        loadFromTree (tree, true);

    return result;
}
