#include "cues/Cue.h"

#include "cues/CueFactory.h"
#include "cues/CueIdentifiers.h"
#include "cues/CueList.h"
#include "engine/InputChecks.h"

//==============================================================================
CueMidiTrigger::CueMidiTrigger (Cue& owner)
    : cue (&owner), cueId (owner.getUid())
{
}

void CueMidiTrigger::setActive (bool shouldBeActive)
{
    auto* owner = cue.get();

    if (owner == nullptr)
        return;

    auto* list = owner->getListOfTree();

    if (shouldBeActive)
    {
        active = true;

        if (list != nullptr)
            list->addTrigger (this);
    }
    else
    {
        if (list != nullptr)
            list->removeTrigger (this);

        active = false;
    }
}

void CueMidiTrigger::setMessage (const juce::MidiMessage& message)
{
    triggerMessage = message;
    triggerMessage.setTimeStamp (0.0);

    if (auto* owner = cue.get())
    {
        if (auto* list = owner->getListOfTree())
            list->triggersChanged();

        owner->edited();
    }
}

void CueMidiTrigger::saveToTree (juce::ValueTree& tree) const
{
    tree.setProperty (IDs::active, active, nullptr);
    tree.setProperty (IDs::cueId, (juce::int64) cueId, nullptr);
    tree.setProperty (IDs::triggerMessage,
                      juce::var (juce::MemoryBlock (triggerMessage.getRawData(), (size_t) triggerMessage.getRawDataSize())),
                      nullptr);
}

void CueMidiTrigger::loadFromTree (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    const auto* block = tree.getProperty (IDs::triggerMessage).getBinaryData();

    if (block == nullptr)
        return;

    if (block->getSize() < 2)
        triggerMessage = juce::MidiMessage();
    else
        triggerMessage = juce::MidiMessage (block->getData(), (int) block->getSize(), 0.0);

    cueId = (juce::uint32) InputChecks::readInt64 (tree.getProperty (IDs::cueId), 0);

    if (auto* owner = cue.get())
        if (auto* list = owner->getListOfTree())
            list->triggersChanged();

    setActive ((bool) tree.getProperty (IDs::active, false));
}

//==============================================================================
juce::uint32 Cue::makeUid()
{
    const auto sum = (juce::uint64) juce::Time::currentTimeMillis() + 100000u
                   + (juce::uint64) juce::Random::getSystemRandom().nextInt (100000);
    return (juce::uint32) (sum & 0xffffffffu);
}

Cue::Cue (int kind)
    : uid (makeUid()), typeId (kind)
{
    midiTrigger = std::make_unique<CueMidiTrigger> (*this);
}

Cue::~Cue()
{
    // Views, lists and processors holding this cue see it gone before its members are.
    masterReference.clear();
    ProcessorCue::masterReference.clear();
    midiTrigger.reset();
}

//==============================================================================
bool Cue::needsRepaint()
{
    if (isNextCue())
        return true;

    if (! dirty)
        return false;

    dirty = false;
    return true;
}

float Cue::getProgress() const
{
    const auto duration = getDuration();

    if (duration > 0 && runElapsed > 0 && runElapsed < duration)
        return (float) runElapsed / (float) duration;

    return 0.0f;
}

std::unique_ptr<Cue> Cue::clone() const
{
    auto copy = std::make_unique<Cue> (typeId);
    juce::ValueTree temp (IDs::tempTree);
    saveToTree (temp);
    copy->loadFromTree (temp, true);
    return copy;
}

void Cue::saveToTree (juce::ValueTree& tree) const
{
    tree.setProperty (IDs::CueName, name, nullptr);
    tree.setProperty (IDs::CueNumber, number, nullptr);
    tree.setProperty (IDs::CueTypeId, typeId, nullptr);
    tree.setProperty (IDs::CueUid, (juce::int64) uid, nullptr);
    tree.setProperty (IDs::CuePostWait, postWait, nullptr);
    tree.setProperty (IDs::CuePreWait, preWait, nullptr);
    tree.setProperty (IDs::CueFadeTime, fadeTime, nullptr);
    tree.setProperty (IDs::DefaultName, defaultName, nullptr);

    juce::ValueTree trigger (IDs::MidiTrigger);
    midiTrigger->saveToTree (trigger);
    tree.appendChild (trigger, nullptr);
}

void Cue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    name = tree.getProperty (IDs::CueName, name).toString();
    number = tree.getProperty (IDs::CueNumber, number).toString();
    // A damaged kind or time reads as missing: times are 0 to a day.
    typeId = (int) InputChecks::readWholeNumberOr (tree.getProperty (IDs::CueTypeId), 0, CueFactory::audioCue, typeId);
    postWait = InputChecks::readWholeNumberOr (tree.getProperty (IDs::CuePostWait), 0, InputChecks::maxStoredTimeMs, postWait);
    preWait = InputChecks::readWholeNumberOr (tree.getProperty (IDs::CuePreWait), 0, InputChecks::maxStoredTimeMs, preWait);
    fadeTime = InputChecks::readWholeNumberOr (tree.getProperty (IDs::CueFadeTime), 0, InputChecks::maxStoredTimeMs, fadeTime);

    uid = freshUid ? makeUid() : (juce::uint32) InputChecks::readInt64 (tree.getProperty (IDs::CueUid), 0);
    defaultName = tree.getProperty (IDs::DefaultName).toString();

    auto trigger = tree.getChildWithName (IDs::MidiTrigger);

    if (trigger.isValid())
        midiTrigger->loadFromTree (trigger);
}

void Cue::prepareToFire (DataModule*)
{
    resetRunState();
    active = true;
}

bool Cue::runStep (CueListManager*, DataModule*)
{
    dirty = true;
    return true;
}

void Cue::setDefaultName()
{
    defaultName = "Generic Cue";
}

void Cue::resetRunState()
{
    started = false;
    active = true;
    actionDone = false;
    fired = false;
    dirty = true;
    stopRequested = false;
    preWaitElapsed = 0;
    postWaitElapsed = 0;
    runElapsed = 0;
}

//==============================================================================
void Cue::setNumber (const juce::String& newNumber)
{
    number = newNumber;
    edited();
}

void Cue::setName (const juce::String& newName)
{
    name = newName;
    edited();
}

juce::String Cue::getDisplayName() const
{
    return name.isNotEmpty() ? name : defaultName;
}

void Cue::setPreWait (juce::int64 milliseconds)
{
    preWait = milliseconds;
    edited();
}

void Cue::setPostWait (juce::int64 milliseconds)
{
    postWait = milliseconds;
    edited();
}

CueList* Cue::getRootCueList() const
{
    const Cue* top = parent;

    if (top == nullptr)
        return nullptr;

    while (top->parent != nullptr)
        top = top->parent;

    return const_cast<Cue*> (top)->asCueList();
}

CueList* Cue::getListOfTree() const
{
    if (parent == nullptr)
        return const_cast<Cue*> (this)->asCueList();

    return getRootCueList();
}

bool Cue::isInPostWait() const noexcept
{
    const bool preWaitOver = preWait <= 0 || preWaitElapsed >= preWait;
    return started && actionDone && preWaitOver && postWait > 0 && postWaitElapsed < postWait;
}

float Cue::getPreWaitProgress() const noexcept
{
    if (preWait > 0 && preWaitElapsed > 0 && preWaitElapsed < preWait)
        return (float) preWaitElapsed / (float) preWait;

    return 0.0f;
}

float Cue::getPostWaitProgress() const noexcept
{
    if (postWait > 0 && postWaitElapsed > 0 && postWaitElapsed < postWait)
        return (float) postWaitElapsed / (float) postWait;

    return 0.0f;
}

void Cue::setIsNextCue (bool shouldBeNext)
{
    isNext = shouldBeNext;
    dirty = true;
    sendChangeMessage();
}

void Cue::setIsCurrentCue (bool shouldBeCurrent)
{
    isCurrent = shouldBeCurrent;
    sendChangeMessage();
}

void Cue::setMidiTriggerActive (bool shouldBeActive)
{
    midiTrigger->setActive (shouldBeActive);
    edited();
}

void Cue::requestStop()
{
    stopRequested = true;
    actionDone = true;
}

void Cue::edited()
{
    sendChangeMessage();

    if (auto* list = getListOfTree())
        list->cueEdited();
}

//==============================================================================
void Cue::advance (CueListManager* manager, DataModule* dataModule)
{
    if (inStep)
        return;

    // A cue that runs both in its group and on its own counts its waits once a tick.
    if (auto* list = getListOfTree())
    {
        if (const auto tick = list->getCurrentTick(); tick != 0)
        {
            if (lastAdvancedTick == tick)
                return;

            lastAdvancedTick = tick;
        }
    }

    if (stopRequested)
    {
        active = false;
        dirty = true;
    }

    started = true;

    if (preWait > 0 && preWaitElapsed < preWait)
    {
        preWaitElapsed += tickMilliseconds;
        active = true;
        dirty = true;
        return;
    }

    if (! actionDone)
    {
        inStep = true;

        if (! fired)
        {
            fired = true;
            onFire (dataModule);
        }

        actionDone = runStep (manager, dataModule);
        inStep = false;
        return;
    }

    if (postWait > 0 && postWaitElapsed < postWait)
    {
        postWaitElapsed += tickMilliseconds;
        active = true;
    }
    else
    {
        active = false;
    }

    dirty = true;
}

//==============================================================================
juce::String formatCueTime (juce::int64 milliseconds)
{
    const auto floorDiv = [] (juce::int64 a, juce::int64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const auto positiveMod = [] (juce::int64 a, juce::int64 b) { return ((a % b) + b) % b; };
    const auto twoDigits = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };

    const auto hundredths = positiveMod (floorDiv (milliseconds, 10), 100);
    const auto seconds = positiveMod (floorDiv (milliseconds, 1000), 60);
    const auto minutes = positiveMod (floorDiv (milliseconds, 60000), 60);
    const auto text = twoDigits (minutes) + ":" + twoDigits (seconds) + ":" + twoDigits (hundredths);

    // Without the hours, an editor that commits its text would shorten a long wait.
    if (milliseconds >= 3600000)
        return juce::String (milliseconds / 3600000) + ":" + text;

    return text;
}
