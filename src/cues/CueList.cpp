/*
 * Runs the show for one tree of cues. The MIDI input only pushes messages into a ring; tick()
 * takes them out, fires cues by matching trigger or by MIDI Show Control, and then advances the
 * running cues in the order they joined. fireCue() is the common way in for triggers, GO and show
 * control, and it keeps the current-cue and next-cue markers. The running cues and triggers are
 * raw pointers into the tree, so cues must be taken out through CueGroup::removeSubCue(), which
 * unregisters them first. The trigger index is a cache rebuilt on demand.
 */
#include "cues/CueList.h"

#include "app/DataModule.h"
#include "app/QvProject.h"
#include "cues/AudioCueEngine.h"
#include "cues/CueListManager.h"
#include "cues/CueIdentifiers.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDevice.h"
#include "engine/ShowRun.h"
#include "engine/InputChecks.h"
#include "engine/UserPrompts.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
    // The kind sits in bits 60 and 61, so keys of different kinds cannot be equal even when their
    // lower bits agree.
    constexpr juce::uint64 shortKind = 1ull << 60;
    constexpr juce::uint64 controllerKind = 2ull << 60;
    constexpr juce::uint64 sysexKind = 3ull << 60;

    /** The key under which a trigger's message is found: equal keys are equal
        messages for triggering (system-exclusive keys are a hash and need a byte
        check). None for messages that never trigger. */
    std::optional<juce::uint64> triggerKey (const juce::MidiMessage& message, bool matchControllerValue) noexcept
    {
        const auto* data = message.getRawData();
        const auto size = message.getRawDataSize();

        if (data == nullptr || size < 1)
            return {};

        const auto status = (juce::uint64) data[0];

        if (status == 0xf0)
        {
            // The unlearned trigger, F0 F7, fires on nothing.
            if (size <= 2)
                return {};

            juce::uint64 hash = 14695981039346656037ull;

            for (int i = 0; i < size; ++i)
                hash = (hash ^ data[i]) * 1099511628211ull;

            return sysexKind | (hash >> 4);
        }

        if ((size != 2 && size != 3) || status < 0x80)
            return {};

        auto kind = status & 0xf0;
        auto effectiveStatus = status;

        // Keyboards send note offs as note ons of velocity 0.
        if (kind == 0x90 && size == 3 && data[2] == 0)
        {
            effectiveStatus = 0x80 | (status & 0x0f);
            kind = 0x80;
        }

        // B0 07 40 gives B00740 here, so another value of the same controller is another key. With
        // matching by value off it falls through to B007, which fits any value.
        if (matchControllerValue && kind == 0xb0 && size == 3)
            return controllerKind | (effectiveStatus << 16) | ((juce::uint64) data[1] << 8) | data[2];

        // The third byte is left out: 90 3C 64 and 90 3C 10 both give 903C, whatever the velocity,
        // and 90 3C 00 gives 803C like a real note off.
        return shortKind | (effectiveStatus << 8) | data[1];
    }

    bool sameBytes (const juce::MidiMessage& a, const juce::MidiMessage& b) noexcept
    {
        return a.getRawDataSize() == b.getRawDataSize()
            && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0;
    }

    // Short keys set bit 60 and controller keys bit 61; only system-exclusive keys set both, so
    // both have to be tested.
    bool isSysexKey (juce::uint64 key) noexcept     { return (key & sysexKind) == sysexKind; }
}

//==============================================================================
CueList::CueList (DataModule* module)
    : dataModule (module),
      windowState (IDs::CueListWindowState)
{
}

CueList::~CueList()
{
    // Returns only once the input delivers nothing more to this list.
    stopListeningToMidi();

    masterReference.clear();

    // The cues themselves are destroyed later, in the CueGroup destructor, and must not keep a
    // pointer to this list.
    for (auto* cue : runningCues)
        cue->runningIn = nullptr;

    runningCues.clear();
    triggers.clear();
    triggerIndex.clear();
}

// Reading clears the flag, so a change is reported to one caller only. fireCue() sets it when
// firing moves the marker.
bool CueList::consumeNextCueChanged()
{
    const auto changed = nextCueChanged;
    nextCueChanged = false;
    return changed;
}

void CueList::saveToTree (juce::ValueTree& tree) const
{
    CueGroup::saveToTree (tree);
    // Through the unsigned type a device id of -1 is stored as 4294967295; loading casts the id
    // back to int.
    tree.setProperty (IDs::MidiTriggerDeviceId, (juce::int64) (juce::uint32) midiTriggerDeviceId, nullptr);
    tree.setProperty (IDs::ShowMode, showMode, nullptr);
    tree.setProperty (IDs::ArmedMidi, armedMidi.load(), nullptr);
    tree.setProperty (IDs::ListNumber, listNumber, nullptr);
}

void CueList::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    CueGroup::loadFromTree (tree, freshUid);
    setMidiTriggerDevice ((int) InputChecks::readId (tree.getProperty (IDs::MidiTriggerDeviceId)));
    showMode = (bool) tree.getProperty (IDs::ShowMode, false);
    armedMidi = (bool) tree.getProperty (IDs::ArmedMidi, false);
    listNumber = tree.getProperty (IDs::ListNumber, juce::String()).toString();
    setDefaultName();
    nameTheManagerShows = getDisplayName();
}

void CueList::handleIncomingMidiMessage (MidiInputDevice*, const juce::MidiMessage& message)
{
    // An armed-only list drops messages while disarmed instead of queueing them, so arming it
    // later does not fire what came before.
    if (armedMidi.load() && ! armed.load())
        return;

    midiRing.push (message);
}

//==============================================================================
void CueList::tick (CueListManager* manager)
{
    // A cue step that leads back here returns at once; a nested pass would advance cues twice and
    // shift the vector under the loop below.
    if (ticking)
        return;

    // What the cues do from here is the show's run, not an edit.
    const ShowRun::Acting acting;

    ticking = true;
    ++tickNumber;

    // The sounds this tick starts begin on one sample.
    const AudioCueEngine::StartTogether together (dataModule != nullptr ? dataModule->getAudioCueEngine() : nullptr);

    juce::MidiMessage message;

    // Only what was waiting when the tick began: a sender that keeps the ring full
    // must not hold the message thread here; what comes meanwhile waits for the next tick.
    for (int waiting = midiRing.numReady(); waiting > 0 && midiRing.pop (message); --waiting)
    {
        matchTriggers (message);

        if (manager != nullptr)
            handleMidiShowControl (*manager, message);
    }

    // Walked by index with the size read anew each time, because a step may fire cues, which are
    // appended and reached in this pass, or take some out.
    for (size_t i = 0; i < runningCues.size();)
    {
        auto* cue = runningCues[i];
        cue->advance (manager, dataModule);

        if (cue->isInPostWait())
            break;

        // A step that took cues out leaves another cue here; it was advanced already
        // when it had been reached before.
        if (i >= runningCues.size() || runningCues[i] != cue)
            continue;

        // After the erase the following cue has moved into slot i, so i stays.
        if (! cue->isActive())
        {
            cue->runningIn = nullptr;
            runningCues.erase (runningCues.begin() + (std::ptrdiff_t) i);
            continue;
        }

        ++i;
    }

    ticking = false;
}

void CueList::matchTriggers (const juce::MidiMessage& message)
{
    const auto key = triggerKey (message, true);

    if (! key.has_value())
        return;

    if (triggerIndexStale)
        rebuildTriggerIndex();

    const auto found = triggerIndex.find (*key);

    if (found == triggerIndex.end())
        return;

    // Firing may change the trigger list; the cues are collected first.
    matchedCues.clear();

    for (auto* trigger : found->second)
        if (! isSysexKey (*key) || sameBytes (trigger->getMessage(), message))
            matchedCues.emplace_back (trigger->getCue());

    for (auto& cue : matchedCues)
        fireCue (cue.get(), true);
}

void CueList::handleMidiShowControl (CueListManager& manager, const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();

    // The shape checked is F0 7F, device id, 02; the length test comes first so that the byte
    // reads stay inside the message.
    if (message.getRawDataSize() < 6 || data[0] != 0xf0 || data[1] != 0x7f || data[3] != 0x02)
        return;

    auto& msc = manager.getMidiShowControlMessage();

    if (! parseMidiShowControl (msc, message))
        return;

    const auto ownId = manager.getMidiShowControlId();

    // 127 is the all-call id every device answers.
    if (ownId != msc.deviceId && ownId != 127 && msc.deviceId != 127)
        return;

    if (! manager.isMidiShowControlOn() || msc.getCommand() != MidiShowControlMessage::goCommand)
        return;

    // An empty list number addresses every list. Otherwise the text must be identical, so 01 does
    // not reach list 1.
    if (msc.getCueList().isNotEmpty() && msc.getCueList() != listNumber)
        return;

    // Cue number 0 is looked up like any other and means GO only when no cue carries it. A cue
    // fired by number leaves the next-cue marker where it is.
    if (auto* cue = findCueByNumber (msc.getCueNumber()))
        fireCue (cue, false);
    else if (msc.getCueNumber() == "0")
        goNext();
}

void CueList::rebuildTriggerIndex()
{
    triggerIndex.clear();

    // Triggers sharing a message stay in the order of the trigger list, which is the order their
    // cues fire in. Those without a key are left out.
    for (auto* trigger : triggers)
        if (const auto key = triggerKey (trigger->getMessage(), true))
            triggerIndex[*key].push_back (trigger);

    triggerIndexStale = false;
}

//==============================================================================
void CueList::fireCue (Cue* cue, bool advance)
{
    if (cue == nullptr || cue->getRootCueList() != this)
        return;

    const ShowRun::Acting acting;

    if (advance && cue == nextCue.get())
        cue->setIsNextCue (false);

    cue->prepareToFire (dataModule);
    setCurrentCue (cue);

    // A cue fired again while running keeps its place and only restarts; a second entry would
    // advance it twice a tick.
    if (cue->runningIn != this)
    {
        runningCues.push_back (cue);
        cue->runningIn = this;
    }

    // Firing a cue other than the marked one leaves the marker alone. After the last cue nextCue
    // becomes null, and the following goNext() starts from the top.
    if (advance && cue == nextCue.get())
    {
        nextCue = findNextCueInTree (cue->getParent(), cue, false);

        if (auto* next = nextCue.get())
            next->setIsNextCue (true);

        nextCueChanged = true;
    }
}

void CueList::goNext()
{
    if (nextCue == nullptr)
        setNextCue (firstCue());

    if (auto* next = nextCue.get())
        fireCue (next, true);
}

// Returns the cue that follows in show order, climbing out of finished groups. Take a list of G
// and 3, where G is stepped into and holds 2.1 and a fire-all group H: from G it returns H; from
// H, the last child, it climbs to G and returns 3.
Cue* CueList::findNextCueInTree (CueGroup* parent, Cue* cue, bool fromBelow)
{
    while (cue != nullptr)
    {
        auto* group = dynamic_cast<CueGroup*> (cue);
        const bool stepInto = group != nullptr && group->getGroupMode();

        if (! fromBelow && stepInto)
        {
            for (int i = 0; i < group->getNumSubCues(); ++i)
                if (auto* child = group->getSubCue (i); child->isGroup())
                    return child;

            return nullptr;
        }

        if (parent == nullptr)
            return nullptr;

        const auto index = parent->indexOfSubCue (cue);

        if (index >= 0 && index < parent->getNumSubCues() - 1)
            return parent->getSubCue (index + 1);

        cue = parent;
        parent = cue->getParent();

        if (parent == nullptr)
            return nullptr;

        fromBelow = true;
    }

    return nullptr;
}

void CueList::setNextCue (Cue* cue)
{
    if (auto* old = nextCue.get())
        old->setIsNextCue (false);

    nextCue = cue;

    if (cue != nullptr)
        cue->setIsNextCue (true);
}

void CueList::selectFirstCueAsNext()
{
    setNextCue (firstCue());
}

// Moves the marker among siblings only, without entering or leaving a group. Returns false and
// leaves the marker alone at the last one; without a marker it picks the first cue.
bool CueList::stepNextDown()
{
    if (auto* next = nextCue.get())
    {
        auto* parent = next->getParent();

        if (parent == nullptr)
            return false;

        const auto index = parent->indexOfCueWithUid (next->getUid());

        if (index < 0)
            return false;

        if (auto* below = parent->getSubCue (index + 1))
        {
            setNextCue (below);
            return true;
        }

        return false;
    }

    if (auto* first = firstCue())
    {
        setNextCue (first);
        return true;
    }

    return false;
}

bool CueList::stepNextUp()
{
    if (auto* next = nextCue.get())
    {
        auto* parent = next->getParent();

        if (parent == nullptr)
            return false;

        const auto index = parent->indexOfCueWithUid (next->getUid());

        if (auto* above = index >= 1 ? parent->getSubCue (index - 1) : nullptr)
        {
            setNextCue (above);
            return true;
        }

        return false;
    }

    if (auto* last = lastCue())
    {
        setNextCue (last);
        return true;
    }

    return false;
}

void CueList::firePrevious()
{
    // After a GO the marker is already one past the cue that ran. With 3 fired and 4 marked, two
    // steps up reach 2, which goNext() fires, leaving 3 marked.
    if (stepNextUp() && stepNextUp())
        goNext();
}

void CueList::setCurrentCue (Cue* cue)
{
    if (auto* old = currentCue.get())
        old->setIsCurrentCue (false);

    currentCue = cue;

    if (cue != nullptr)
        cue->setIsCurrentCue (true);
}

//==============================================================================
void CueList::setArmed (bool shouldBeArmed)
{
    // The armed state is not written by saveToTree(), so this notifies listeners without calling
    // edited().
    armed = shouldBeArmed;
    sendChangeMessage();
}

void CueList::setShowMode (bool shouldBeInShowMode)
{
    showMode = shouldBeInShowMode;
    edited();
}

void CueList::setArmedMidiOnly (bool onlyWhenArmed)
{
    armedMidi = onlyWhenArmed;
    edited();
}

void CueList::setListNumber (const juce::String& newNumber)
{
    listNumber = newNumber;
    cueEdited();
}

MidiInputDevice* CueList::findMidiInput (int deviceId) const
{
    if (deviceId == 0 || dataModule == nullptr || dataModule->getAudioCore() == nullptr)
        return nullptr;

    return dataModule->getMidiHandler().getInputDeviceById (deviceId);
}

void CueList::setMidiTriggerDevice (int deviceId)
{
    if (deviceId != midiTriggerDeviceId)
    {
        if (auto* old = findMidiInput (midiTriggerDeviceId))
            old->removeMidiListener (this);

        midiTriggerDeviceId = deviceId;
        cueEdited();
    }

    if (auto* device = findMidiInput (midiTriggerDeviceId))
        device->addMidiListener (this);
}

void CueList::stopListeningToMidi()
{
    if (auto* device = findMidiInput (midiTriggerDeviceId))
        device->removeMidiListener (this);
}

//==============================================================================
void CueList::addTrigger (CueMidiTrigger* trigger)
{
    if (trigger == nullptr || ! trigger->isActive() || hasTrigger (trigger))
        return;

    triggers.push_back (trigger);
    triggerIndexStale = true;
}

void CueList::removeTrigger (CueMidiTrigger* trigger)
{
    const auto before = triggers.size();
    triggers.erase (std::remove (triggers.begin(), triggers.end(), trigger), triggers.end());

    // The index also holds raw trigger pointers, so it must not be used again before a rebuild.
    if (triggers.size() != before)
        triggerIndexStale = true;
}

bool CueList::hasTrigger (const CueMidiTrigger* trigger) const
{
    return std::find (triggers.begin(), triggers.end(), trigger) != triggers.end();
}

void CueList::removeRunningCue (Cue* cue)
{
    if (cue == nullptr || cue->runningIn != this)
        return;

    // This can happen in the middle of tick(), which therefore compares the slot with its cue
    // after each step.
    runningCues.erase (std::remove (runningCues.begin(), runningCues.end(), cue), runningCues.end());
    cue->runningIn = nullptr;
}

Cue* CueList::getRunningCue (int index) const
{
    return juce::isPositiveAndBelow (index, (int) runningCues.size()) ? runningCues[(size_t) index] : nullptr;
}

bool CueList::triggerMatches (const juce::MidiMessage& trigger, const juce::MidiMessage& incoming,
                              bool matchControllerValue)
{
    // Both sides are keyed by the same rule: B0 07 40 and B0 07 10 match with the flag off and
    // differ with it on.
    const auto a = triggerKey (trigger, matchControllerValue);
    const auto b = triggerKey (incoming, matchControllerValue);

    if (! a.has_value() || ! b.has_value() || *a != *b)
        return false;

    return ! isSysexKey (*a) || sameBytes (trigger, incoming);
}

bool CueList::warnIfTriggerUsed (Cue* cue, const juce::MidiMessage& message)
{
    const auto* own = cue != nullptr ? &cue->getMidiTrigger() : nullptr;

    for (auto* trigger : triggers)
    {
        // Compared without the controller value, which is stricter than firing: a trigger on B0 07
        // 40 already claims the whole controller.
        if (trigger == own || ! triggerMatches (trigger->getMessage(), message, false))
            continue;

        juce::String text;

        if (auto* other = trigger->getCue())
            text = "This Midi message is already used to trigger cue: " + other->getNumber() + " " + other->getDisplayName();
        else
            text = "This Midi message is already used to trigger another cue";

        if (dataModule != nullptr)
            dataModule->getUserPrompts().showNotice ("Duplicate Midi Trigger", text);

        return true;
    }

    return false;
}

void CueList::cueEdited()
{
    if (dataModule == nullptr)
        return;

    if (auto* project = dataModule->getProject())
        project->setChanged (true);

    if (const auto shown = getDisplayName(); shown != nameTheManagerShows)
    {
        // Stored before the manager is told, so an edit made during that call is not reported as a
        // second rename.
        nameTheManagerShows = shown;

        if (auto* manager = dataModule->getCueListManager())
            manager->cueListRenamed (*this);
    }
}
