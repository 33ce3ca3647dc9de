/*
 * Keeps a vector of owned child cues and passes saving, loading, firing and stepping down to them,
 * which makes nested groups work by recursion. Children come in through addSubCue() and go out
 * through removeSubCue(), and these two keep the surrounding list's raw pointers to triggers and
 * running cues in step with the tree. Loading uses the same way in, so stored children get a
 * parent and registration like any other. Uid lookups cover direct children only, while the lookup
 * by number goes through the whole subtree.
 */
#include "cues/CueGroup.h"

#include "cues/CueFactory.h"
#include "cues/CueList.h"
#include "cues/CueIdentifiers.h"
#include "engine/InputChecks.h"

namespace
{
    template <typename Visit>
    void forCueAndAllInside (Cue& cue, Visit&& visit)
    {
        visit (cue);

        if (auto* group = dynamic_cast<CueGroup*> (&cue))
            for (int i = 0; i < group->getNumSubCues(); ++i)
                forCueAndAllInside (*group->getSubCue (i), visit);
    }
}

CueGroup::CueGroup()
    : Cue (groupTypeId)
{
    name = "Cue";
}

CueGroup::~CueGroup()
{
    // No leaveTree() here: when the group is a list, its CueList part is already destroyed by the
    // time this base destructor runs.
    while (! children.empty())
        children.pop_back();
}

//==============================================================================
bool CueGroup::needsRepaint()
{
    bool any = false;

    // The child is asked before the ||, so each one gets the call even after an earlier one has
    // said yes.
    for (auto& child : children)
        any = child->needsRepaint() || any;

    return any;
}

std::unique_ptr<Cue> CueGroup::clone() const
{
    auto copy = std::make_unique<CueGroup>();
    juce::ValueTree temp (IDs::tempTree);
    saveToTree (temp);
    copy->loadFromTree (temp, true);
    return copy;
}

void CueGroup::saveToTree (juce::ValueTree& tree) const
{
    Cue::saveToTree (tree);
    tree.setProperty (IDs::CueGroupMode, groupMode, nullptr);

    juce::ValueTree items (IDs::CueGroupSubItems);

    for (auto& child : children)
    {
        juce::ValueTree entry (IDs::QVCue);
        child->saveToTree (entry);
        items.appendChild (entry, nullptr);
    }

    tree.appendChild (items, nullptr);
}

void CueGroup::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    Cue::loadFromTree (tree, freshUid);
    groupMode = (bool) tree.getProperty (IDs::CueGroupMode, false);

    const auto items = tree.getChildWithName (IDs::CueGroupSubItems);

    // The index counts stored entries, skipped ones included; addSubCue() limits it to the end, so
    // when entry 1 of 0 to 2 makes no cue, entry 2 lands at position 1.
    for (int i = 0; i < items.getNumChildren(); ++i)
    {
        const auto entry = items.getChild (i);

        if (! entry.hasType (IDs::QVCue))
            continue;

        // Placed before it reads, so that a stored active trigger finds its list and a
        // stored number wins over the automatic one.
        if (auto* cue = addSubCue (CueFactory::createCue (InputChecks::readInt (entry.getProperty (IDs::CueTypeId), 0)), i, freshUid))
            cue->loadFromTree (entry, freshUid);
    }
}

void CueGroup::prepareToFire (DataModule* dataModule)
{
    resetRunState();

    // When stepping in, child groups are left out here; CueList::findNextCueInTree() leads the
    // next-cue marker to the first of them instead.
    for (auto& child : children)
        if (! groupMode || ! child->isGroup())
            child->prepareToFire (dataModule);
}

bool CueGroup::runStep (CueListManager* manager, DataModule* dataModule)
{
    bool anyActive = false;

    for (auto& child : children)
    {
        if (child->isActive())
        {
            child->advance (manager, dataModule);

            if (child->isActive())
                anyActive = true;
        }

        // With children A, B and C and B in its post-wait, A and B have had their turn and C is
        // not reached in this tick; the group stays active meanwhile.
        if (child->isInPostWait())
        {
            setActiveFlag (true);
            setActionDoneFlag (false);
            return false;
        }
    }

    setActiveFlag (anyActive);
    setActionDoneFlag (! anyActive);
    return ! anyActive;
}

//==============================================================================
void CueGroup::setGroupMode (bool stepIntoGroup)
{
    groupMode = stepIntoGroup;
    edited();
}

Cue* CueGroup::addSubCue (std::unique_ptr<Cue> cue, int index, bool autoNumber)
{
    if (cue == nullptr)
        return nullptr;

    auto* added = cue.get();

    if (indexOfSubCue (added) >= 0)
    {
        cue.release();      // already ours: the caller passed a cue it does not own
    }
    else
    {
        const auto position = index < 0 ? children.size() : juce::jmin ((size_t) index, children.size());
        children.insert (children.begin() + (std::ptrdiff_t) position, std::move (cue));
        added->parent = this;

        // Group number 3 and index 2 give 3.2; a group without a number gives plain 2. A cue with
        // an empty number stays unnumbered.
        if (autoNumber && added->getNumber().isNotEmpty())
        {
            const auto own = getNumber();
            added->number = own.isNotEmpty() ? own + "." + juce::String (index) : juce::String (index);
        }

        enterTree (*added);
    }

    edited();
    return added;
}

std::unique_ptr<Cue> CueGroup::removeSubCue (int index, bool deleteIt)
{
    std::unique_ptr<Cue> removed;

    if (juce::isPositiveAndBelow (index, (int) children.size()))
    {
        // The list must drop its raw pointers while the cue still exists, so this comes before the
        // move and any delete.
        leaveTree (*children[(size_t) index]);
        removed = std::move (children[(size_t) index]);
        children.erase (children.begin() + index);
        removed->parent = nullptr;

        if (deleteIt)
            removed.reset();
    }

    edited();
    return removed;
}

std::unique_ptr<Cue> CueGroup::removeSubCueObject (Cue* cue, bool deleteIt)
{
    return removeSubCue (indexOfSubCue (cue), deleteIt);
}

Cue* CueGroup::getSubCue (int index) const
{
    return juce::isPositiveAndBelow (index, (int) children.size()) ? children[(size_t) index].get() : nullptr;
}

int CueGroup::indexOfSubCue (const Cue* cue) const
{
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == cue)
            return (int) i;

    return -1;
}

Cue* CueGroup::getSubCueWithUid (juce::uint32 cueUid) const
{
    return getSubCue (indexOfCueWithUid (cueUid));
}

int CueGroup::indexOfCueWithUid (juce::uint32 cueUid) const
{
    if (cueUid == 0)
        return -1;

    for (size_t i = 0; i < children.size(); ++i)
        if (children[i]->getUid() == cueUid)
            return (int) i;

    return -1;
}

Cue* CueGroup::findCueByNumber (const juce::String& cueNumber) const
{
    for (auto& child : children)
    {
        if (child->getNumber() == cueNumber)
            return child.get();

        if (auto* group = dynamic_cast<CueGroup*> (child.get()))
            if (auto* found = group->findCueByNumber (cueNumber))
                return found;
    }

    return nullptr;
}

CueGroup* CueGroup::createSubGroup (int index)
{
    auto group = std::make_unique<CueGroup>();
    // Any non-empty number will do to switch on automatic numbering; with index 2 it starts as 2
    // and addSubCue() makes it 3, or 5.3 inside group 5.
    group->number = juce::String (index);
    auto* added = static_cast<CueGroup*> (addSubCue (std::move (group), index + 1, true));
    sendChangeMessage();
    return added;
}

//==============================================================================
void CueGroup::enterTree (Cue& cue)
{
    // A group outside a list registers nothing; once it is added to one, this walk covers its
    // whole subtree and picks up the triggers then.
    if (auto* list = getListOfTree())
        forCueAndAllInside (cue, [list] (Cue& c)
        {
            if (c.getMidiTrigger().isActive())
                list->addTrigger (&c.getMidiTrigger());
        });
}

void CueGroup::leaveTree (Cue& cue)
{
    if (auto* list = getListOfTree())
        forCueAndAllInside (cue, [list] (Cue& c)
        {
            list->removeTrigger (&c.getMidiTrigger());
            list->removeRunningCue (&c);
        });
}
