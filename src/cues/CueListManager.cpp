/*
 * Creates, orders, arms and deletes the cue lists, and drives them all from one timer. The
 * vector's order is the order of ticking, of saving and of the index the other methods take. The
 * armed list is held only by a weak reference, so deleting it leaves no list armed until
 * setListArmed is called again. Changes to the lists are announced through change messages, and
 * the prompts finish later in callbacks that find their list again through weak references.
 */
#include "cues/CueListManager.h"

#include "app/DataModule.h"
#include "app/QvProject.h"
#include "cues/AudioCueEngine.h"
#include "cues/CueIdentifiers.h"
#include "engine/InputChecks.h"
#include "engine/UserPrompts.h"

#include <algorithm>

CueListManager::CueListManager (DataModule* module)
    : dataModule (module)
{
    // The vector is still empty here, so ticks do nothing until a list is added or loaded.
    startTimer (tickMilliseconds);
    running = true;
}

CueListManager::~CueListManager()
{
    // No tick may come while the lists are being taken apart, so the timer stops first.
    stopTimer();
    armedList = nullptr;

    // Popping from the back fixes the order of destruction, last list first, which the vector's
    // own destructor does not promise.
    while (! cueLists.empty())
        cueLists.pop_back();
}

//==============================================================================
void CueListManager::startRunning()
{
    // Starting a timer that already runs would restart its 50 ms interval and delay the next tick.
    if (! running)
        startTimer (tickMilliseconds);

    running = true;
}

void CueListManager::stopRunning()
{
    running = false;
    stopTimer();
}

void CueListManager::clear()
{
    running = false;
    stopTimer();

    // The armed list needs no reset here: its weak reference becomes null when the list is
    // deleted.
    while (! cueLists.empty())
        cueLists.pop_back();

    sendChangeMessage();
    mscMessage.setListenEnabled (false);
    mscMessage.setListenDeviceId (0);
}

void CueListManager::tickAllLists()
{
    // The sounds started by all the lists in this tick begin on one sample.
    const AudioCueEngine::StartTogether together (dataModule != nullptr ? dataModule->getAudioCueEngine() : nullptr);

    // A cue's step may add or delete lists.
    for (size_t i = 0; i < cueLists.size(); ++i)
        cueLists[i]->tick (this);
}

//==============================================================================
void CueListManager::saveToTree (juce::ValueTree& tree) const
{
    for (auto& list : cueLists)
    {
        juce::ValueTree child (IDs::CueList);
        list->saveToTree (child);
        tree.appendChild (child, nullptr);
    }

    tree.setProperty (IDs::MSCenabled, isMidiShowControlOn(), nullptr);
    tree.setProperty (IDs::MSCid, getMidiShowControlId(), nullptr);
}

void CueListManager::loadFromTree (const juce::ValueTree& tree)
{
    // Lists are appended in child order to those already there, so the caller empties the manager
    // first when the tree is to replace them.
    for (const auto& child : tree)
        addNewCueList()->loadFromTree (child, false);

    // The settings go straight to the message object, not through setMidiShowControl, which would
    // mark the project as changed just by loading it.
    mscMessage.setListenEnabled ((bool) tree.getProperty (IDs::MSCenabled, false));
    mscMessage.setListenDeviceId (InputChecks::readInt (tree.getProperty (IDs::MSCid), 0));
}

CueList* CueListManager::addNewCueList()
{
    cueLists.push_back (std::make_unique<CueList> (dataModule));
    auto* list = cueLists.back().get();
    // The number is the count after the append: the third list becomes "Cue List 3". After a
    // deletion a number can come up again, so a name does not identify a list.
    list->setName ("Cue List " + juce::String ((int) cueLists.size()));

    if (cueLists.size() == 1)
        setListArmed (list, true);

    sendChangeMessage();
    return list;
}

void CueListManager::renameCueList (int index)
{
    auto* list = getCueList (index);

    if (list == nullptr || dataModule == nullptr)
        return;

    // The box shows without waiting: the list or the manager may be gone by the answer.
    dataModule->getUserPrompts().askForTextAsync ("Rename Cue List", "New Name", list->getDisplayName(),
                                                  [self = juce::WeakReference<CueListManager> (this),
                                                   target = juce::WeakReference<CueList> (list)] (bool accepted, const juce::String& name)
    {
        auto* manager = self.get();
        auto* renamed = target.get();

        if (! accepted || manager == nullptr || renamed == nullptr)
            return;

        renamed->setName (name);
        manager->sendChangeMessage();
    });
}

void CueListManager::cueListRenamed (const CueList& list)
{
    // Compares addresses, so a list that is not in the vector causes no message.
    if (std::any_of (cueLists.begin(), cueLists.end(), [&list] (auto& l) { return l.get() == &list; }))
        sendChangeMessage();
}

void CueListManager::deleteCueList (int index)
{
    if (dataModule == nullptr)
        return;

    // "Yes" deletes the list that was at the index when asked, as far as it is still
    // there: lists may be added, deleted or moved while the box shows.
    juce::WeakReference<CueList> target (getCueList (index));
    const juce::String question ("Do you want to delete the selected cue list?");

    dataModule->getUserPrompts().askOkCancelAsync (question, question, "Yes", "No",
                                                   [self = juce::WeakReference<CueListManager> (this), target] (bool yes)
    {
        auto* manager = self.get();
        auto* doomed = target.get();

        if (yes && manager != nullptr && doomed != nullptr)
            manager->removeCueList (doomed);
    });
}

void CueListManager::removeCueList (CueList* doomed)
{
    for (auto it = cueLists.begin(); it != cueLists.end(); ++it)
    {
        if (it->get() == doomed)
        {
            // The erase deletes the list, so `doomed` and the iterator are invalid from here on,
            // and the loop has to be left at once.
            cueLists.erase (it);
            markProjectChanged();
            sendChangeMessage();
            return;
        }
    }
}

void CueListManager::setListArmed (CueList* list, bool shouldBeArmed)
{
    if (list == nullptr)
        return;

    if (shouldBeArmed)
    {
        // The old list is disarmed before the reference moves on, which keeps at most one list
        // armed. Arming the list that is already armed skips this step.
        if (auto* old = armedList.get(); old != nullptr && old != list)
            old->setArmed (false);

        armedList = list;
        list->setArmed (true);
    }
    else if (list == armedList.get())
    {
        list->setArmed (false);
        armedList = nullptr;
    }

    // Sent even if nothing changed, such as when disarming a list that was not armed; JUCE
    // delivers change messages asynchronously and merges those still pending.
    sendChangeMessage();
}

//==============================================================================
CueList* CueListManager::getCueList (int index) const
{
    return juce::isPositiveAndBelow (index, (int) cueLists.size()) ? cueLists[(size_t) index].get() : nullptr;
}

CueList* CueListManager::getCueListById (juce::uint32 uid) const
{
    // An unknown id gives index -1, which getCueList turns into null.
    return getCueList (indexOfCueListWithId (uid));
}

int CueListManager::indexOfCueListWithId (juce::uint32 uid) const
{
    for (size_t i = 0; i < cueLists.size(); ++i)
        if (cueLists[i]->getUid() == uid)
            return (int) i;

    return -1;
}

CueList* CueListManager::getCueListByNumber (const juce::String& listNumber) const
{
    for (auto& list : cueLists)
        if (list->getListNumber() == listNumber)
            return list.get();

    return nullptr;
}

//==============================================================================
void CueListManager::fireNextOnArmedList()
{
    if (auto* list = getArmedCueList())
        list->goNext();
}

void CueListManager::stepUpOnArmedList()
{
    if (auto* list = getArmedCueList())
        list->stepNextUp();
}

void CueListManager::stepDownOnArmedList()
{
    if (auto* list = getArmedCueList())
        list->stepNextDown();
}

void CueListManager::firePreviousOnArmedList()
{
    if (auto* list = getArmedCueList())
        list->firePrevious();
}

void CueListManager::goToTopOnArmedList()
{
    if (auto* list = getArmedCueList())
        list->selectFirstCueAsNext();
}

void CueListManager::stopAllAudioCues()
{
    if (dataModule != nullptr)
        if (auto* engine = dataModule->getAudioCueEngine())
            engine->stopAll();
}

//==============================================================================
void CueListManager::setMidiShowControl (bool shouldBeOn, int deviceId)
{
    mscMessage.setListenEnabled (shouldBeOn);
    mscMessage.setListenDeviceId (deviceId);
    markProjectChanged();
}

void CueListManager::setMidiShowControlEnabled (bool shouldBeOn)
{
    // Passes the current id along, so that both single setters share one path that also marks the
    // project as changed.
    setMidiShowControl (shouldBeOn, getMidiShowControlId());
}

void CueListManager::setMidiShowControlId (int deviceId)
{
    setMidiShowControl (isMidiShowControlOn(), deviceId);
}

void CueListManager::markProjectChanged()
{
    if (dataModule != nullptr)
        if (auto* project = dataModule->getProject())
            project->setChanged (true);
}
