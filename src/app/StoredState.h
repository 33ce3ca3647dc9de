#pragma once

#include <juce_events/juce_events.h>

#include "app/ProjectFile.h"
#include "engine/PluginSnapshot.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class DataModule;
class PluginContainer;

/** What the show's file holds, as far as the change check needs it, and the passes that
    ask the show what it holds now.

    The plug-ins' bytes decide. Each pass asks every plug-in for its state once, in turns,
    and judges the answer against the plug-in's reference: what the plug-in gave after its
    state was last set or stored (at the open, after a recall the show's cues made, at the
    save), never the bytes it was handed. Bytes equal to the reference are no change,
    whatever was reported; other bytes are a change, whatever was not reported. Two kinds
    of plug-in are judged by their state-change count instead, where the bytes cannot
    decide:
    - one that moves by itself: asked again secondLookMilliseconds after its bytes
      differed, it gave other bytes still, with no edit, recall or message between the
      two asks. It is known so for as long as the program runs, and counts as unchanged
      while neither its count nor its parameters moved since its reference.
    - one the show's cues recalled or faded: unchanged while its count has not moved
      since, until it is asked again once the show has left it alone for a moment; that
      answer is its new reference.

    A judged state counts in the show's digests as a token: one judged unchanged as the
    token of its plug-in, whatever its bytes; one judged changed as its own bytes (a plug-in
    that moves by itself as its parameters and count, so that its next backup waits for
    its next edit).

    A pass copies the model's own tree once every plug-in was asked, a part (an element
    of the file) or more a message-loop pass, and starts it again when the model moved
    between two parts (a change message, a plug-in added or removed): what a backup or a
    save writes is one moment's show, and each state in it is its plug-in's answer in the
    pass. After maxRemakes the tree is made in one go. Digesting, comparing and writing
    what a pass made is the writer's (ShowWriter), off the message thread.

    Message thread, but for the static functions.
*/
class StoredState  : private PluginSnapshot::ShowMoveListener,
                     private juce::Timer
{
public:
    using Digest = ProjectFile::Digest;
    using Digests = ProjectFile::Digests;

    /** By plug-in id, the digest its state counts as; a plug-in not in it counts as its bytes. */
    using StandIns = std::map<juce::uint32, Digest>;

    explicit StoredState (DataModule& dataModule);
    ~StoredState() override;

    //==============================================================================
    enum class Purpose
    {
        check,      // a close's change check: the plug-ins judged
        backup,     // a backup: judged, and their states written
        save        // a save: every plug-in asked, none judged
    };

    class Pass;

    /** Makes the show's tree from what a pass asked, in parts: the root, then each part
        appended to it (the plug-ins not asked yet are asked as their elements are made).
        The generation moves whenever the model may have: a tree whose model moved between
        two parts is made again. */
    struct TreeParts
    {
        std::function<juce::ValueTree()> root;
        std::function<void (PluginSnapshot::StatePass&, juce::ValueTree& root, int part)> add;
        int numParts = 0;
        std::function<juce::uint32()> generation;
    };

    /** Starts a pass: every plug-in asked in turns (each turn a message-loop pass of its
        own, about turnMilliseconds or one plug-in's answer, whichever is longer), the
        second looks, then the tree made a part or more a turn; whenMade gets the pass then.
        Deleting the pass ends it. */
    std::unique_ptr<Pass> startPass (Purpose purpose, TreeParts parts, std::function<void (Pass&)> whenMade);

    //==============================================================================
    /** Takes what a pass made as what the file holds: each plug-in's answer becomes its
        reference. The digests that count as unchanged: of the pass's tree (as stored),
        and after an open what the file held too. */
    void take (const Pass& pass, std::vector<Digests> unchanged);

    /** No stored state: everything counts as changed until the next take. */
    void forget();

    bool hasStoredState() const noexcept                { return ! unchangedDigests.empty(); }
    const std::vector<Digests>& getDigests() const noexcept   { return unchangedDigests; }

    /** Whether digests of what the file would hold match a stored state: the whole, or
        for an untitled project all but the device. Any thread. */
    static bool matches (const Digests& now, const std::vector<Digests>& stored, bool untitled) noexcept;

    /** Whether the plug-in is known to move its state by itself. */
    bool movesByItself (const PluginContainer& plugin) const;

    //==============================================================================
    /** The digests of a tree with each plug-in's state as stood in. Any thread. */
    static Digests digestsOf (const juce::ValueTree& root, const StandIns& standIns);

    /** The digests of a stored tree (a file read, or one a pass made to be stored): each
        plug-in's own state as its token. Any thread. */
    static Digests digestsAsStored (const juce::ValueTree& root);

    /** The id of the loaded plug-in whose own state a "PluginSnapshot" element of a
        project tree is (in the plug-in's element, or in the current state); none for any
        other element, a stored snapshot's included. Any thread. */
    static std::optional<juce::uint32> liveStateOwner (const juce::ValueTree& element);

    static constexpr double turnMilliseconds = 4.0;
    static constexpr double secondLookMilliseconds = 50.0;
    static constexpr double quietAfterShowMoveMilliseconds = 100.0;
    static constexpr int maxRemakes = 3;

private:
    /** One answer as the check sees it. */
    struct Answer
    {
        Digest chunk {};          // the state chunk's
        Digest rest {};           // the program's and the editable parameters'
        juce::uint64 count = 0;   // the plug-in's state-change count just before it answered
        juce::uint64 sequence = 0;

        bool sameState (const Answer& other) const noexcept   { return chunk == other.chunk && rest == other.rest; }
    };

    struct Record
    {
        juce::WeakReference<PluginContainer> plugin;
        Answer reference;
        std::optional<Answer> last;
        // The show's last recall or fade of it not yet answered for (0: none), and its count then.
        juce::uint64 movedByShow = 0;
        juce::uint64 countWhenMovedByShow = 0;
        double movedByShowAt = 0;
        // Edited before the show moved part of its state: changed until the next take.
        bool keptEdited = false;
    };

    enum class Verdict { unchanged, changed, lookAgain };

    Answer answerOf (const PluginSnapshot::StatePass::Captured& captured);
    Record* recordOf (const PluginContainer& plugin);
    /** Judges an answer (with firstLook for a second look), noting it as the plug-in's
        last; the stand-in of a judged state goes into standIns. */
    Verdict judge (const PluginContainer& plugin, const Answer& answer, const Answer* firstLook, StandIns& standIns);
    void judgeAsMoving (const Record& record, juce::uint32 id, const Answer& answer, StandIns& standIns) const;

    void pluginMovedByShow (PluginContainer& plugin, bool wholeState) override;
    void timerCallback() override;

    DataModule& dataModule;
    std::vector<Digests> unchangedDigests;
    std::map<juce::uint32, Record> records;
    juce::Array<juce::WeakReference<PluginContainer>> movers;
    juce::uint64 sequence = 0;
    // What asks the plug-ins the show moved for their new references.
    std::unique_ptr<PluginSnapshot::StatePass> showMovePass;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StoredState)
    JUCE_DECLARE_NON_COPYABLE (StoredState)
};

//==============================================================================
/** One pass over the show (see StoredState). */
class StoredState::Pass  : private juce::AsyncUpdater,
                           private juce::Timer
{
public:
    ~Pass() override;

    /** The rest now, on this thread: the plug-ins not yet asked asked at once and the
        second looks waited for. For a load's last step, and the end of the program. */
    void finishNow();

    bool isMade() const noexcept                        { return stage == Stage::made; }
    Purpose getPurpose() const noexcept                 { return purpose; }

    /** What the pass made; the states held as shared bytes. */
    const juce::ValueTree& getTree() const noexcept     { return root; }
    /** For the compare: how each judged plug-in's state counts. */
    const StandIns& getStandIns() const noexcept        { return standIns; }

    /** A plug-in asked in the pass has reported a change since it answered: the tree is
        older than the show. */
    bool anyEditedSinceAsked() const;

    /** The share of the plug-ins asked, 0 to 1. */
    double getProgress() const noexcept;
    int getNumAsked() const noexcept                    { return (int) asked.size(); }
    /** The slowest single answer of a plug-in, and the longest turn. */
    double getSlowestAnswerMs() const noexcept          { return slowestAnswerMs; }
    double getLongestTurnMs() const noexcept            { return longestTurnMs; }

private:
    friend class StoredState;
    Pass (StoredState& owner, Purpose purpose, TreeParts parts, std::function<void (Pass&)> whenMade);

    enum class Stage { asking, waitingToLookAgain, lookingAgain, making, made };

    struct Asked
    {
        juce::WeakReference<PluginContainer> plugin;
        Answer answer;
        double askedAt = 0;
        bool looksAgain = false;
    };

    void handleAsyncUpdate() override;
    void timerCallback() override;
    /** One turn of the stage, or all of it with untilDone; true when the stage is over. */
    bool runTurn (bool untilDone);
    void ask (PluginContainer& plugin, bool again);
    /** A turn of the tree's parts, or the rest at once with untilDone; true once made. */
    bool makeParts (bool untilDone);
    void made();

    StoredState& owner;
    const Purpose purpose;
    TreeParts parts;
    int nextPart = 0, remakes = 0;
    juce::uint32 generationAtStart = 0;
    std::function<void (Pass&)> whenMade;
    Stage stage = Stage::asking;

    PluginSnapshot::StatePass statePass;
    juce::Array<juce::WeakReference<PluginContainer>> toAsk;
    int nextToAsk = 0;
    std::vector<Asked> asked;
    std::vector<size_t> secondLooks;
    size_t nextLook = 0;
    StandIns standIns;
    juce::ValueTree root;
    double slowestAnswerMs = 0, longestTurnMs = 0;

    JUCE_DECLARE_NON_COPYABLE (Pass)
};
