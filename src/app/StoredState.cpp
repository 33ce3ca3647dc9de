#include "app/StoredState.h"
#include "app/DataModule.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "plugins/PluginManager.h"

#include <thread>

namespace
{
    double nowMs()      { return juce::Time::getMillisecondCounterHiRes(); }

    ProjectFile::Digest digestOfStream (const juce::MemoryOutputStream& out)
    {
        return PluginStateBytes::digestOf (out.getData(), out.getDataSize());
    }

    /** The digest a plug-in's state judged unchanged counts as. */
    ProjectFile::Digest tokenOf (juce::uint32 pluginId)
    {
        juce::MemoryOutputStream out;
        out.writeByte ('T');
        out.writeInt ((int) pluginId);
        return digestOfStream (out);
    }
}

//==============================================================================
StoredState::StoredState (DataModule& dm)
    : dataModule (dm)
{
    PluginSnapshot::addShowMoveListener (this);
}

StoredState::~StoredState()
{
    PluginSnapshot::removeShowMoveListener (this);
    masterReference.clear();
}

std::unique_ptr<StoredState::Pass> StoredState::startPass (Purpose purpose, TreeParts parts, std::function<void (Pass&)> whenMade)
{
    std::unique_ptr<Pass> pass (new Pass (*this, purpose, std::move (parts), std::move (whenMade)));

    if (auto* plugins = dataModule.getPluginManager())
        for (int i = 0; i < plugins->getNumPlugins(); ++i)
            if (auto* plugin = plugins->getPlugin (i))
                pass->toAsk.add (plugin);

    pass->triggerAsyncUpdate();
    return pass;
}

//==============================================================================
void StoredState::take (const Pass& pass, std::vector<Digests> unchanged)
{
    unchangedDigests = std::move (unchanged);
    std::map<juce::uint32, Record> taken;

    for (const auto& a : pass.asked)
    {
        auto* plugin = a.plugin.get();

        if (plugin == nullptr)
            continue;

        Record record;
        record.plugin = plugin;
        record.reference = a.answer;
        record.last = a.answer;

        // Moved by the show after it answered: its new reference is still to come.
        if (const auto old = records.find (plugin->getId());
             old != records.end() && old->second.plugin == plugin && old->second.movedByShow > a.answer.sequence)
        {
            record.movedByShow = old->second.movedByShow;
            record.countWhenMovedByShow = old->second.countWhenMovedByShow;
            record.movedByShowAt = old->second.movedByShowAt;
        }

        taken[plugin->getId()] = record;
    }

    records = std::move (taken);
}

void StoredState::forget()
{
    unchangedDigests.clear();
}

bool StoredState::matches (const Digests& now, const std::vector<Digests>& stored, bool untitled) noexcept
{
    // An untitled project keeps the device it runs on and the device nodes' wires, but
    // nobody saves an empty or template project for having changed the device (which the
    // program's settings keep anyway).
    for (const auto& state : stored)
        if (untitled ? state.withoutDevice == now.withoutDevice : state.whole == now.whole)
            return true;

    return false;
}

bool StoredState::movesByItself (const PluginContainer& plugin) const
{
    for (const auto& mover : movers)
        if (mover.get() == &plugin)
            return true;

    return false;
}

//==============================================================================
StoredState::Digests StoredState::digestsOf (const juce::ValueTree& root, const StandIns& standIns)
{
    return ProjectFile::digestsOf (root, [&standIns] (const juce::ValueTree& element) -> const Digest*
    {
        if (const auto owner = liveStateOwner (element))
            if (const auto found = standIns.find (*owner); found != standIns.end())
                return &found->second;

        return nullptr;
    });
}

StoredState::Digests StoredState::digestsAsStored (const juce::ValueTree& root)
{
    StandIns tokens;
    Digest token {};

    return ProjectFile::digestsOf (root, [&] (const juce::ValueTree& element) -> const Digest*
    {
        const auto owner = liveStateOwner (element);

        if (! owner.has_value())
            return nullptr;

        token = tokenOf (*owner);
        return &token;
    });
}

std::optional<juce::uint32> StoredState::liveStateOwner (const juce::ValueTree& element)
{
    if (! element.hasType (IDs::PluginSnapshot))
        return std::nullopt;

    const auto inner = element.getParent();
    const auto outer = inner.getParent();
    const auto list = outer.getParent();

    if (! inner.hasType (IDs::Plugin) || ! outer.hasType (IDs::Plugin))
        return std::nullopt;

    const auto isRoot = [] (const juce::ValueTree& tree) { return tree.hasType (IDs::CorvaneProjectFile); };
    const auto idOf = [] (const juce::var& value) { return (juce::uint32) (juce::int64) value; };

    // A graph node's element, or a chain member's.
    if ((list.hasType (IDs::Plugins) && isRoot (list.getParent())) || list.hasType (IDs::ChainPlugins))
        return idOf (outer[IDs::pluginUid]);

    // The current state's entry; a stored snapshot's is what it was when stored.
    const auto snapshot = list.getParent();

    if (list.hasType (IDs::Plugins) && snapshot.hasType (IDs::GlobalSnapshot) && isRoot (snapshot.getParent()))
        return idOf (outer[IDs::PluginId]);

    return std::nullopt;
}

//==============================================================================
StoredState::Answer StoredState::answerOf (const PluginSnapshot::StatePass::Captured& captured)
{
    Answer answer;
    answer.chunk = captured.chunk->getDigest();
    answer.count = captured.changeCount;
    answer.sequence = ++sequence;

    // What the plug-in's element holds besides the chunk, less its outputs.
    juce::MemoryOutputStream rest;
    rest.writeString (captured.typeId);
    rest.writeBool (captured.hasPrograms);
    rest.writeInt (captured.hasPrograms ? captured.program : 0);

    for (int i = 0; i < captured.values.size(); ++i)
    {
        if (PluginContainer::isOutputParameterOf (captured.typeId, i))
            continue;

        rest.writeInt (i);
        rest.writeFloat (captured.values.getUnchecked (i));
    }

    answer.rest = digestOfStream (rest);
    return answer;
}

StoredState::Record* StoredState::recordOf (const PluginContainer& plugin)
{
    const auto found = records.find (plugin.getId());
    return found != records.end() && found->second.plugin.get() == &plugin ? &found->second : nullptr;
}

StoredState::Verdict StoredState::judge (const PluginContainer& plugin, const Answer& answer, const Answer* firstLook,
                                         StandIns& standIns)
{
    auto* record = recordOf (plugin);

    // Added since the file was written, or given up (an edit kept through the show's recall).
    if (record == nullptr || record->keptEdited)
        return Verdict::changed;

    const auto id = plugin.getId();
    const auto previous = record->last;
    record->last = answer;

    const auto unchanged = [&]
    {
        standIns[id] = tokenOf (id);
        return Verdict::unchanged;
    };

    // Recalled or faded by the show: its count tells until it is asked for its new reference.
    if (record->movedByShow != 0)
    {
        if (answer.count != record->countWhenMovedByShow)
            return Verdict::changed;

        if (nowMs() - record->movedByShowAt >= quietAfterShowMoveMilliseconds)
        {
            record->reference = answer;
            record->movedByShow = 0;
        }

        return unchanged();
    }

    if (movesByItself (plugin))
    {
        judgeAsMoving (*record, id, answer, standIns);
        return Verdict::unchanged;
    }

    if (answer.sameState (record->reference))
        return unchanged();

    // As it was at the last ask: it stood still since, and differs from what was stored;
    // or edited since the last ask, as it said: no second look tells more.
    if (previous.has_value() && (answer.sameState (*previous) || answer.count != previous->count))
        return Verdict::changed;

    if (firstLook == nullptr)
        return Verdict::lookAgain;

    // Other bytes again a moment later, with no edit between: it moves by itself.
    if (answer.count == firstLook->count && ! answer.sameState (*firstLook))
    {
        movers.add (const_cast<PluginContainer*> (&plugin));
        judgeAsMoving (*record, id, answer, standIns);
        return Verdict::unchanged;
    }

    return Verdict::changed;
}

void StoredState::judgeAsMoving (const Record& record, juce::uint32 id, const Answer& answer, StandIns& standIns) const
{
    if (answer.count == record.reference.count && answer.rest == record.reference.rest)
    {
        standIns[id] = tokenOf (id);
        return;
    }

    // Edited: it counts as its parameters and count, so that the bytes it moves alone
    // make no new backup.
    juce::MemoryOutputStream out;
    out.writeByte ('M');
    out.writeInt ((int) id);
    out.write (answer.rest.data(), answer.rest.size());
    out.writeInt64 ((juce::int64) answer.count);
    standIns[id] = digestOfStream (out);
}

//==============================================================================
void StoredState::pluginMovedByShow (PluginContainer& plugin, bool wholeState)
{
    auto* record = recordOf (plugin);

    if (record == nullptr)
        return;

    // Part of an edited state kept: the edit may still be in it, and no later answer tells.
    const auto looksEdited = plugin.getStateChangeCount() != record->reference.count
                               || (record->last.has_value() && ! record->last->sameState (record->reference));

    if (! wholeState && record->movedByShow == 0 && looksEdited)
    {
        record->keptEdited = true;
        return;
    }

    if (wholeState)
        record->keptEdited = false;

    record->movedByShow = ++sequence;
    record->countWhenMovedByShow = plugin.getStateChangeCount();
    record->movedByShowAt = nowMs();

    if (! isTimerRunning())
        startTimer ((int) quietAfterShowMoveMilliseconds / 2);
}

void StoredState::timerCallback()
{
    // Each plug-in the show moved is asked once it has been left alone a moment, a turn a
    // timer tick.
    const auto start = nowMs();
    bool waiting = false;

    for (auto& entry : records)
    {
        auto& record = entry.second;
        auto* plugin = record.plugin.get();

        if (record.movedByShow == 0 || plugin == nullptr)
            continue;

        if (nowMs() - record.movedByShowAt < quietAfterShowMoveMilliseconds || nowMs() - start >= turnMilliseconds)
        {
            waiting = true;
            continue;
        }

        if (plugin->getStateChangeCount() != record.countWhenMovedByShow)
        {
            // Edited after the show moved it: its old reference tells the edit.
            record.movedByShow = 0;
            record.keptEdited = true;
            continue;
        }

        PluginSnapshot::StatePass pass;
        const auto answer = answerOf (pass.capture (*plugin));

        if (answer.count == record.countWhenMovedByShow)
        {
            record.reference = answer;
            record.last = answer;
            record.movedByShow = 0;
        }
    }

    if (! waiting)
        stopTimer();
}

//==============================================================================
StoredState::Pass::Pass (StoredState& o, Purpose p, TreeParts treeParts, std::function<void (Pass&)> madeCallback)
    : owner (o), purpose (p), parts (std::move (treeParts)), whenMade (std::move (madeCallback))
{
}

StoredState::Pass::~Pass()
{
    cancelPendingUpdate();
    stopTimer();
}

double StoredState::Pass::getProgress() const noexcept
{
    if (stage == Stage::made)
        return 1.0;

    return toAsk.isEmpty() ? 0.0 : (double) nextToAsk / (double) toAsk.size();
}

bool StoredState::Pass::anyEditedSinceAsked() const
{
    for (const auto& a : asked)
        if (auto* plugin = a.plugin.get(); plugin != nullptr && plugin->getStateChangeCount() != a.answer.count)
            return true;

    return false;
}

void StoredState::Pass::ask (PluginContainer& plugin, bool again)
{
    const auto start = nowMs();
    const auto& captured = again ? statePass.captureAgain (plugin) : statePass.capture (plugin);
    slowestAnswerMs = juce::jmax (slowestAnswerMs, nowMs() - start);

    Asked a;
    a.plugin = &plugin;
    a.answer = owner.answerOf (captured);
    a.askedAt = start;

    if (again)
    {
        for (auto& earlier : asked)
        {
            if (earlier.plugin.get() != &plugin)
                continue;

            owner.judge (plugin, a.answer, &earlier.answer, standIns);
            earlier.answer = a.answer;
            return;
        }

        return;
    }

    if (purpose != Purpose::save && owner.judge (plugin, a.answer, nullptr, standIns) == Verdict::lookAgain)
    {
        a.looksAgain = true;
        secondLooks.push_back (asked.size());
    }

    asked.push_back (a);
}

bool StoredState::Pass::runTurn (bool untilDone)
{
    const auto start = nowMs();
    const auto turnIsOver = [&] { return ! untilDone && nowMs() - start >= turnMilliseconds; };

    switch (stage)
    {
        case Stage::asking:
            while (nextToAsk < toAsk.size())
            {
                if (auto* plugin = toAsk.getReference (nextToAsk++).get())
                    ask (*plugin, false);

                if (turnIsOver())
                    return nextToAsk >= toAsk.size();
            }

            return true;

        case Stage::lookingAgain:
            while (nextLook < secondLooks.size())
            {
                const auto& first = asked[secondLooks[nextLook]];

                // Each looked at again a moment after its first answer.
                if (const auto wait = first.askedAt + secondLookMilliseconds - nowMs(); wait > 0)
                {
                    if (! untilDone)
                        return false;

                    std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (wait));
                }

                ++nextLook;

                if (auto* plugin = first.plugin.get())
                    ask (*plugin, true);

                if (turnIsOver())
                    return nextLook >= secondLooks.size();
            }

            return true;

        case Stage::waitingToLookAgain:
        case Stage::making:
        case Stage::made:
            return true;
    }

    return true;
}

void StoredState::Pass::handleAsyncUpdate()
{
    const auto start = nowMs();

    if (stage == Stage::asking && runTurn (false))
        stage = secondLooks.empty() ? Stage::making : Stage::lookingAgain;

    if (stage == Stage::lookingAgain && nextLook < secondLooks.size())
    {
        // Nothing to do until the next one is due: the timer wakes the pass.
        const auto due = asked[secondLooks[nextLook]].askedAt + secondLookMilliseconds;

        if (due > nowMs())
        {
            longestTurnMs = juce::jmax (longestTurnMs, nowMs() - start);
            startTimer (juce::jmax (1, (int) std::ceil (due - nowMs())));
            return;
        }

        if (runTurn (false))
            stage = Stage::making;
    }
    else if (stage == Stage::lookingAgain)
    {
        stage = Stage::making;
    }

    longestTurnMs = juce::jmax (longestTurnMs, nowMs() - start);

    if (stage != Stage::making)
    {
        triggerAsyncUpdate();
        return;
    }

    // The tree in passes of its own: what asking left of the turn is not added to it.
    if (nowMs() - start > 0.5)
    {
        triggerAsyncUpdate();
        return;
    }

    const auto treeStart = nowMs();
    const bool done = makeParts (false);
    longestTurnMs = juce::jmax (longestTurnMs, nowMs() - treeStart);

    if (done)
        made();
    else
        triggerAsyncUpdate();
}

bool StoredState::Pass::makeParts (bool untilDone)
{
    const auto start = nowMs();

    // The model moved since the parts before: the tree is one moment's show, so it is made
    // again; made again too often, the rest goes in one go, which nothing can move.
    if (nextPart > 0 && parts.generation() != generationAtStart)
    {
        ++remakes;
        nextPart = 0;
    }

    if (remakes >= maxRemakes)
        untilDone = true;

    for (;;)
    {
        if (nextPart == 0)
        {
            root = parts.root();
            generationAtStart = parts.generation();
        }

        parts.add (statePass, root, nextPart++);

        if (nextPart >= parts.numParts)
            return true;

        if (! untilDone && nowMs() - start >= turnMilliseconds)
            return false;
    }
}

void StoredState::Pass::timerCallback()
{
    stopTimer();
    handleAsyncUpdate();
}

void StoredState::Pass::made()
{
    stage = Stage::made;

    if (whenMade != nullptr)
        whenMade (*this);
}

void StoredState::Pass::finishNow()
{
    if (stage == Stage::made)
        return;

    cancelPendingUpdate();
    stopTimer();

    runTurn (true);

    if (! secondLooks.empty())
    {
        stage = Stage::lookingAgain;
        runTurn (true);
    }

    stage = Stage::making;
    makeParts (true);
    made();
}
