/*
 * Implements the common part of all cues: identity, storage, MIDI trigger, and the run state that
 * advance() moves on by 50 ms a call. A cue is first reset by prepareToFire(), then advance()
 * counts the pre-wait, calls onFire() once and runStep() until it reports done, and counts the
 * post-wait before the cue goes inactive. Uids come from one table shared by all cues in memory
 * and guarded by a mutex. Setters of stored values end in edited(), which tells the listeners
 * first and then the list at the top of the cue's tree.
 */
#include "cues/Cue.h"

#include "cues/CueFactory.h"
#include "cues/CueIdentifiers.h"
#include "cues/CueList.h"
#include "engine/InputChecks.h"

#include <mutex>
#include <unordered_map>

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

    // With no list the flag still changes, so a cue outside a list remembers that its trigger is
    // on.
    auto* list = owner->getListOfTree();

    if (shouldBeActive)
    {
        active = true;

        if (list != nullptr)
            list->addTrigger (this);
    }
    else
    {
        // Leaves the list before the flag drops; joining goes the other way round, so the flag is
        // set for as long as the list has the entry.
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
        // The list hears of the new message before edited() informs it of a changed project.
        if (auto* list = owner->getListOfTree())
            list->triggersChanged();

        owner->edited();
    }
}

void CueMidiTrigger::saveToTree (juce::ValueTree& tree) const
{
    tree.setProperty (IDs::active, active, nullptr);
    // Widened to int64 so that uids above 2147483647 are not stored as negative numbers.
    tree.setProperty (IDs::cueId, (juce::int64) cueId, nullptr);
    tree.setProperty (IDs::triggerMessage,
                      juce::var (juce::MemoryBlock (triggerMessage.getRawData(), (size_t) triggerMessage.getRawDataSize())),
                      nullptr);
}

void CueMidiTrigger::loadFromTree (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    // Null unless the property holds binary data; returning then leaves message, id and flag as
    // they were.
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

    // Comes last, so that the trigger joins the list with its loaded message already in place.
    setActive ((bool) tree.getProperty (IDs::active, false));
}

//==============================================================================
namespace
{
    /** The uids of every cue in memory, so of every cue of the project, with how many
        cues hold each: a loaded project may hold one twice, and keeps it. */
    struct UidsInUse
    {
        std::mutex lock;
        std::unordered_map<juce::uint32, int> counts;

        bool contains (juce::uint32 uid) const      { return counts.find (uid) != counts.end(); }
        void add (juce::uint32 uid)                 { ++counts[uid]; }

        void remove (juce::uint32 uid)
        {
            // The entry goes with its last holder, since contains() looks only for the key and not
            // at the count. An unknown uid is ignored.
            const auto found = counts.find (uid);

            if (found != counts.end() && --found->second <= 0)
                counts.erase (found);
        }

        // The caller holds the lock and adds the result before releasing it; otherwise two callers
        // could draw the same uid.
        juce::uint32 draw() const
        {
            const auto clockRule = []
            {
                const auto sum = (juce::uint64) juce::Time::currentTimeMillis() + 100000u
                               + (juce::uint64) juce::Random::getSystemRandom().nextInt (100000);
                // Keeps the low 32 bits: at 1700000000000 ms with a random 5, the sum
                // 1700000100005 becomes 3488018085.
                return (juce::uint32) (sum & 0xffffffffu);
            };

            // Copies made within one millisecond share 100000 draws: drawn again while
            // taken (0 means no cue to the lists' look-ups).
            auto uid = clockRule();

            for (int tries = 0; (uid == 0 || contains (uid)) && tries < 1000; ++tries)
                uid = clockRule();

            // After 1000 failed redraws it counts upwards instead, which ends at the first free
            // number. Past 4294967295 the uid wraps to 0, which is refused, and goes on at 1.
            while (uid == 0 || contains (uid))
                ++uid;

            return uid;
        }
    };

    UidsInUse& uidsInUse()
    {
        // Built on first use, so a cue constructed during static initialisation finds it ready.
        static UidsInUse uids;
        return uids;
    }
}

juce::uint32 Cue::takeNewUid()
{
    auto& uids = uidsInUse();
    const std::lock_guard<std::mutex> guard (uids.lock);
    const auto uid = uids.draw();
    uids.add (uid);
    return uid;
}

void Cue::setUid (std::optional<juce::uint32> stored)
{
    auto& uids = uidsInUse();
    const std::lock_guard<std::mutex> guard (uids.lock);
    // The old uid is given up first, so setting the same uid again leaves its count unchanged. A
    // stored uid that another cue holds is accepted and counted twice.
    uids.remove (uid);
    uid = stored.has_value() ? *stored : uids.draw();
    uids.add (uid);
}

Cue::Cue (int kind)
    : uid (takeNewUid()), typeId (kind)
{
    // The trigger copies the uid in its constructor, so it is made only once the uid has been
    // drawn.
    midiTrigger = std::make_unique<CueMidiTrigger> (*this);
}

Cue::~Cue()
{
    {
        auto& uids = uidsInUse();
        const std::lock_guard<std::mutex> guard (uids.lock);
        uids.remove (uid);
    }

    // Views, lists and processors holding this cue see it gone before its members are.
    masterReference.clear();
    ProcessorCue::masterReference.clear();
    midiTrigger.reset();
}

//==============================================================================
bool Cue::needsRepaint()
{
    // Returns without clearing the dirty flag, so a pending request survives and gives one more
    // repaint after the cue stops being next.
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

    // 500 ms of 2000 gives 0.25; at the full 2000 the result is back to 0, not 1.
    if (duration > 0 && runElapsed > 0 && runElapsed < duration)
        return (float) runElapsed / (float) duration;

    return 0.0f;
}

std::unique_ptr<Cue> Cue::clone() const
{
    // Copies by way of a tree, so only what saveToTree() writes is carried over; run state and
    // parent start afresh. The uid drawn here is replaced by another when the tree is loaded.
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

    if (freshUid)
        setUid (std::nullopt);
    else
        setUid (InputChecks::readId (tree.getProperty (IDs::CueUid)));
    // Unlike name and number, a missing default name reads as empty rather than keeping the
    // present one.
    defaultName = tree.getProperty (IDs::DefaultName).toString();

    auto trigger = tree.getChildWithName (IDs::MidiTrigger);

    if (trigger.isValid())
        midiTrigger->loadFromTree (trigger);
}

void Cue::prepareToFire (DataModule*)
{
    resetRunState();
    // Set again because resetRunState() is virtual and an override may leave the flag otherwise.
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
    // The step guard and the last advanced tick are left alone, so a cue fired again within the
    // same list tick is not advanced twice in it.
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

    // None when the topmost group is not a list, as in a group not yet placed in one.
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
    // A pre-wait of 0 counts as over without any tick having been counted.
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
    // Sends the message alone instead of calling edited(): being next is run state and does not
    // change the project.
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
    // Marks the action done so that the next tick passes over runStep() and goes on to the
    // post-wait.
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
    // A step may lead back to this cue, for instance through a group; the nested call must not run
    // the step again.
    if (inStep)
        return;

    // A cue that runs both in its group and on its own counts its waits once a tick.
    if (auto* list = getListOfTree())
    {
        // Tick 0 switches the once-a-tick rule off, so each such call advances the cue.
        if (const auto tick = list->getCurrentTick(); tick != 0)
        {
            if (lastAdvancedTick == tick)
                return;

            lastAdvancedTick = tick;
        }
    }

    if (stopRequested)
    {
        // Holds only if no wait is left: the wait branches below set the flag to true again.
        active = false;
        dirty = true;
    }

    started = true;

    if (preWait > 0 && preWaitElapsed < preWait)
    {
        // Waits are counted in whole ticks. A pre-wait of 120 ms takes three calls (50, 100, 150),
        // and the action starts on the fourth.
        preWaitElapsed += tickMilliseconds;
        active = true;
        dirty = true;
        return;
    }

    if (! actionDone)
    {
        inStep = true;

        // An action may span many ticks, each coming through here; the flag keeps onFire() to the
        // first.
        if (! fired)
        {
            fired = true;
            onFire (dataModule);
        }

        actionDone = runStep (manager, dataModule);
        inStep = false;
        // Returns even when the step reported done, so the post-wait starts a tick later. Without
        // a post-wait, that later tick is the one that makes the cue inactive.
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
    // A negative time runs as none, and shows so: read back it must not become 59:55:00.
    const auto ms = juce::jmax ((juce::int64) 0, milliseconds);
    const auto twoDigits = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };

    // Each division cuts off the rest, nothing is rounded: 65432 ms gives 43 hundredths, 5 seconds
    // and 1 minute, shown as 01:05:43.
    const auto hundredths = (ms / 10) % 100;
    const auto seconds = (ms / 1000) % 60;
    const auto minutes = (ms / 60000) % 60;
    const auto text = twoDigits (minutes) + ":" + twoDigits (seconds) + ":" + twoDigits (hundredths);

    // Without the hours, an editor that commits its text would shorten a long wait.
    if (ms >= 3600000)
        return juce::String (ms / 3600000) + ":" + text;

    return text;
}
