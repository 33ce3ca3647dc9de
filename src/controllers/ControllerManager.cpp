/*
 * Owns the hardware controllers and the controller maps, of which at most one is active, and saves
 * and restores both. It also finds the targets a control can be mapped to, among the program
 * actions, chains and plugins. In learn mode it pairs a moved control with a chosen target:
 * controlMoved() and targetChosen() each store their half, and tryCompleteLearn() writes the
 * assignment into the active map once both are there. Targets chosen on another thread wait in a
 * slot guarded by offerLock until takeOfferFromOtherThread() collects them. Changes reach
 * listeners through change messages.
 */
#include "controllers/ControllerManager.h"

#include "app/DataModule.h"
#include "controllers/MidiController.h"
#include "controllers/MidiControllerSettings.h"
#include "controllers/OSCcontroller.h"
#include "controllers/OSCcontrollerSettings.h"
#include "controllers/ProgramActionControl.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginManager.h"
#include "ui/showNameDialog.h"

namespace
{
    // Stands in for the user when there is no DataModule: both questions are answered with no, so
    // nothing is removed or edited unasked.
    struct SilentPrompts  : UserPrompts
    {
        bool askRemoveChain (const juce::String&) override                  { return false; }
        bool editChainSettings (ChainSettingsValues&, bool) override        { return false; }
    };

    constexpr int learnTickMs = 1000;
    constexpr int offerPollMs = 20;
}

ControllerManager::ControllerManager (DataModule* module)
    : dataModule (module)
{
    // Kinds are registered before anything can be loaded, because createControllerFromTree() finds
    // the factory by the type name stored in the tree.
    addControllerKind (MidiController::typeName, [] (ControllerManager& m) { return std::make_unique<MidiController> (m); });
    addControllerKind (OSCcontroller::typeName, [] (ControllerManager& m) { return std::make_unique<OSCcontroller> (m); });
    resetToDefaultMap();
}

ControllerManager::~ControllerManager()
{
    // Targets that outlive the manager must no longer reach it.
    masterReference.clear();
    // Both timers stop before the state that learning works on is taken down.
    stopTimer();
    offerPoll.stopTimer();
    deleteAllMapsAndControllers();
}

UserPrompts& ControllerManager::getUserPrompts() const
{
    static SilentPrompts silent;
    return dataModule != nullptr ? dataModule->getUserPrompts() : silent;
}

// Maps go before controllers, so the controls their assignments refer to still exist while the
// maps are destroyed. The learn state and the active map are dropped first, since they refer to
// objects about to be deleted.
void ControllerManager::deleteAllMapsAndControllers()
{
    clearLearnState();
    activeMap = nullptr;

    while (! maps.empty())
        maps.pop_back();

    while (! controllers.empty())
        controllers.pop_back();
}

// Leaves no controllers and a single active map, the state a new manager starts in.
void ControllerManager::resetToDefaultMap()
{
    deleteAllMapsAndControllers();
    auto* map = createMap();
    map->setName (defaultMapName);
    setActiveMap (map);
}

//==============================================================================
void ControllerManager::addControllerKind (const juce::String& typeName, ControllerFactory factory)
{
    // Registering a type name a second time replaces its factory.
    kinds[typeName] = std::move (factory);
}

QvController* ControllerManager::getController (int index) const
{
    // A negative index, or one equal to the size, gives null; callers can pass a list row
    // unchecked.
    return juce::isPositiveAndBelow (index, (int) controllers.size()) ? controllers[(size_t) index].get() : nullptr;
}

QvController* ControllerManager::addController (std::unique_ptr<QvController> controller)
{
    if (controller == nullptr)
        return nullptr;

    controllers.push_back (std::move (controller));
    // The pointer stays valid when the vector grows, because the vector holds owning pointers and
    // the controller itself doesn't move.
    return controllers.back().get();
}

QvController* ControllerManager::createControllerFromTree (const juce::ValueTree& element)
{
    // A tree without a type reads as "generic", which makes a controller only if a kind is
    // registered under that name; otherwise the result is null.
    const auto type = element.getProperty (IDs::ControllerType, "generic").toString();
    auto kind = kinds.find (type);

    if (kind == kinds.end())
        return nullptr;

    auto* controller = addController (kind->second (*this));

    if (controller != nullptr)
        controller->loadFromTree (element);

    return controller;
}

void ControllerManager::removeController (QvController* controller)
{
    for (auto it = controllers.begin(); it != controllers.end(); ++it)
    {
        if (it->get() == controller)
        {
            // Taken out of the list before it is destroyed, so anything its destructor sets off no
            // longer finds it there. A pointer that is not in the list changes nothing and sends
            // no message.
            auto removed = std::move (*it);
            controllers.erase (it);
            removed.reset();
            sendChangeMessage();
            return;
        }
    }
}

QvControl* ControllerManager::findControlById (int controlId) const
{
    // The first match in list order wins, so control ids need to be unique across controllers, not
    // just within one.
    for (auto& controller : controllers)
        if (auto* control = controller->findControlById (controlId))
            return control;

    return nullptr;
}

QvController* ControllerManager::loadControllerFromFile (const juce::File& file, juce::Result& result)
{
    juce::ValueTree tree;
    result = QvController::readFile (file, tree);

    if (result.failed())
        return nullptr;

    // Checked here to give the user a reason; createControllerFromTree() would just return null
    // for an unknown kind.
    if (kinds.find (tree.getProperty (IDs::ControllerType).toString()) == kinds.end())
    {
        result = juce::Result::fail (file.getFileName() + " is not a controller file: it holds a kind of controller this program does not know");
        return nullptr;
    }

    auto* controller = createControllerFromTree (tree);
    sendChangeMessage();
    return controller;
}

void ControllerManager::loadControllerFromFile()
{
    // The chooser shows without waiting: the manager may be gone by the answer.
    getUserPrompts().chooseFileToOpenAsync (TRANS ("Load Controller From File"),
                                            juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.ctrl2",
                                            [self = juce::WeakReference<ControllerManager> (this)] (const juce::File& file)
    {
        // An empty File means that nothing was chosen, which ends the matter without a warning.
        if (self == nullptr || file == juce::File())
            return;

        auto result = juce::Result::ok();
        self->loadControllerFromFile (file, result);

        if (result.failed())
            self->getUserPrompts().showWarning (TRANS ("Can't load controller"), result.getErrorMessage());
    });
}

void ControllerManager::createMidiController()
{
    // The settings dialog takes the DataModule by reference, so it can't be built without one. The
    // OSC dialog below takes a pointer and has no such check.
    if (dataModule == nullptr)
        return;

    // The dialog shows without waiting: the manager may be gone by the answer.
    getUserPrompts().runDialogAsync (std::make_unique<MidiControllerSettings> (*dataModule, false), TRANS ("New Midi Controller"),
                                     [self = juce::WeakReference<ControllerManager> (this)] (int result, juce::Component& content)
    {
        auto* settings = dynamic_cast<MidiControllerSettings*> (&content);

        if (result != 1 || self == nullptr || settings == nullptr)
            return;

        auto controller = std::make_unique<MidiController> (*self);
        // The reference is taken before the unique_ptr is moved from; it stays good because only
        // the ownership moves to the list.
        auto& midi = *controller;
        self->addController (std::move (controller));
        midi.setName (settings->getName());
        midi.setInputDevice (settings->getInputId());
        midi.setOutputDevice (settings->getOutputId());
        self->sendChangeMessage();
    });
}

void ControllerManager::createOscController()
{
    getUserPrompts().runDialogAsync (std::make_unique<OSCcontrollerSettings> (dataModule, false), TRANS ("New OSC Controller"),
                                     [self = juce::WeakReference<ControllerManager> (this)] (int result, juce::Component& content)
    {
        auto* settings = dynamic_cast<OSCcontrollerSettings*> (&content);

        if (result != 1 || self == nullptr || settings == nullptr)
            return;

        // The dialog's OK has checked the fields.
        auto controller = std::make_unique<OSCcontroller> (*self);
        auto& osc = *controller;
        self->addController (std::move (controller));
        settings->applyTo (osc);
        self->sendChangeMessage();
    });
}

//==============================================================================
ControllerMap* ControllerManager::getMap (int index) const
{
    return juce::isPositiveAndBelow (index, (int) maps.size()) ? maps[(size_t) index].get() : nullptr;
}

int ControllerManager::indexOfMap (const ControllerMap* map) const
{
    for (size_t i = 0; i < maps.size(); ++i)
        if (maps[i].get() == map && map != nullptr)
            return (int) i;

    return -1;
}

ControllerMap* ControllerManager::findMapById (int mapId) const
{
    for (auto& map : maps)
        if (map->getMapId() == mapId)
            return map.get();

    return nullptr;
}

int ControllerManager::getActiveMapId() const
{
    auto* map = getActiveMap();
    // 0 stands for no active map, and loadFromTree() reads it the same way.
    return map != nullptr ? map->getMapId() : 0;
}

juce::String ControllerManager::getActiveMapName() const
{
    auto* map = getActiveMap();
    return map != nullptr ? map->getName() : juce::String (noMapName);
}

juce::String ControllerManager::getControllerMapName (int index) const
{
    auto* map = getMap (index);
    return map != nullptr ? map->getName() : juce::String();
}

void ControllerManager::setActiveMap (ControllerMap* map)
{
    // Null is ignored rather than clearing the active map, so the result of a failed lookup can be
    // passed in.
    if (map == nullptr)
        return;

    // The old map is switched off before the new one is switched on. When both are the same map
    // this order leaves it on; the reverse would leave it off.
    if (auto* previous = getActiveMap())
        previous->deactivate();

    activeMap = map;
    map->activate();
    sendChangeMessage();
}

ControllerMap* ControllerManager::createMap()
{
    maps.push_back (std::make_unique<ControllerMap> (*this));
    auto* map = maps.back().get();
    // The number is the map count after adding, so the third map becomes "Controller Map 3".
    // Callers that want another name set it afterwards.
    map->setName ("Controller Map " + juce::String ((int) maps.size()));
    sendChangeMessage();
    return map;
}

int ControllerManager::addControllerMap (const juce::String& name)
{
    createMap()->setName (name);
    // createMap() appends, so the new map's index is the last one.
    return (int) maps.size() - 1;
}

ControllerMap* ControllerManager::duplicateMap (int index)
{
    auto* source = getMap (index);

    if (source == nullptr)
        return nullptr;

    // Copies by way of the saved form: the source writes itself to a tree and the new map reads
    // that, so what a map saves is what a duplicate gets.
    juce::ValueTree copy (IDs::ControllerMap);
    source->saveToTree (copy);

    maps.push_back (std::make_unique<ControllerMap> (*this));
    auto* map = maps.back().get();
    map->loadFromTree (copy, false);
    // The copy starts switched off, even when its source is the active map.
    map->deactivate();
    map->setName (source->getName() + " Copy");
    sendChangeMessage();
    return map;
}

void ControllerManager::renameMap (int index)
{
    auto* map = getMap (index);

    if (map == nullptr)
        return;

    // The box shows without waiting: the map or the manager may be gone by the answer.
    showNameDialogAsync (TRANS ("Rename Controller Map"), TRANS ("New Name"), map->getName(),
                         [self = juce::WeakReference<ControllerManager> (this),
                          target = juce::WeakReference<ControllerMap> (map)] (const juce::String& name)
                         {
                             if (self == nullptr || target == nullptr)
                                 return;

                             target->setName (name);
                             self->sendChangeMessage();
                         });
}

void ControllerManager::deleteMap (int index)
{
    // The last map can't be deleted, so deleting doesn't leave the manager without one.
    if (maps.size() < 2)
        return;

    if (juce::isPositiveAndBelow (index, (int) maps.size()))
    {
        // Moved out and erased before it is destroyed, so the list holds no half-destroyed map.
        // Afterwards the first remaining map becomes the active one.
        auto removed = std::move (maps[(size_t) index]);
        maps.erase (maps.begin() + index);
        removed.reset();
    }

    setActiveMap (getMap (0));
    sendChangeMessage();
}

void ControllerManager::sendFeedbackFor (const juce::String& controllableId)
{
    if (auto* map = getActiveMap())
        map->sendFeedbackFor (controllableId);
}

void ControllerManager::removeAssignmentsOfControllable (const juce::String& controllableId)
{
    // Inactive maps are covered too; otherwise switching to one later would bring back assignments
    // to the removed target.
    for (auto& map : maps)
        map->removeAssignmentsOfControllable (controllableId);
}

//==============================================================================
QvControllable* ControllerManager::findControllable (const juce::String& controllableId) const
{
    // Sources are searched in a fixed order, program actions, chains, then plugins, and the first
    // match is returned. Without a DataModule only the program actions can be found.
    if (programActions != nullptr)
        if (auto* found = static_cast<QvControllable*> (programActions)->findControllable (controllableId))
            return found;

    if (dataModule == nullptr)
        return nullptr;

    if (auto* core = dataModule->getAudioCore())
    {
        auto& chains = core->getChainManager();

        for (int i = 0; i < chains.getNumChains(); ++i)
            if (auto* chain = chains.getChain (i))
                if (auto* found = chain->findControllable (controllableId))
                    return found;
    }

    if (auto* plugins = dataModule->getPluginManager())
        for (int i = 0; i < plugins->getNumPlugins(); ++i)
            if (auto* plugin = plugins->getPlugin (i))
                if (auto* found = plugin->findControllable (controllableId))
                    return found;

    return nullptr;
}

void ControllerManager::buildTargetTree (juce::ValueTree& root) const
{
    // An invalid tree is replaced by a new one. As root is a reference, the caller sees the new
    // tree as well.
    if (! root.isValid())
        root = juce::ValueTree (IDs::ControlParameterList);

    juce::ValueTree commands (IDs::ProgramActionsTree);
    commands.setProperty (IDs::ctrl_ParameterName, "Corvane Commands", nullptr);
    commands.setProperty (IDs::ctrl_ControllableId, "ProgramActions", nullptr);

    if (programActions != nullptr)
        static_cast<QvControllable*> (programActions)->fillParameterTree (commands);

    // Added even when there are no program actions, so the tree has both its commands and its
    // plugins branch in every case.
    root.appendChild (commands, nullptr);

    juce::ValueTree pluginTree (IDs::PluginTree);
    pluginTree.setProperty (IDs::ctrl_ParameterName, "Plugins", nullptr);

    // Makes the node of one processor with its parameters below it; chains, their members and
    // plugins outside chains all get the same form.
    auto processorNode = [] (QvProcessorBase& processor)
    {
        auto node = QvControllable::createMapNode (&processor, -1, processor.getName());
        node.setProperty (IDs::ctrl_isProcessor, true, nullptr);
        processor.fillParameterTree (node);
        return node;
    };

    if (dataModule != nullptr)
    {
        if (auto* core = dataModule->getAudioCore())
        {
            auto& chains = core->getChainManager();

            for (int i = 0; i < chains.getNumChains(); ++i)
            {
                auto* chain = chains.getChain (i);

                if (chain == nullptr)
                    continue;

                auto chainNode = processorNode (*chain);

                for (int p = 0; p < chain->getNumProcessors(); ++p)
                    if (auto* member = chain->getProcessor (p))
                        chainNode.appendChild (processorNode (*member), nullptr);

                pluginTree.appendChild (chainNode, nullptr);
            }
        }

        if (auto* plugins = dataModule->getPluginManager())
            for (int i = 0; i < plugins->getNumPlugins(); ++i)
                if (auto* plugin = plugins->getPlugin (i); plugin != nullptr && ! plugin->isInChain())
                    pluginTree.appendChild (processorNode (*plugin), nullptr);
    }

    root.appendChild (pluginTree, nullptr);
}

//==============================================================================
void ControllerManager::clearLearnState()
{
    pendingControl = nullptr;
    learnTarget = nullptr;
    lastControl = nullptr;
    lastTarget = nullptr;
    learnParameterId = -1;
    lastParameterId = -1;
    idleTicks = 0;

    // Only the offer is shared with other threads, so only it needs the lock. offeredParameterId
    // can keep its old value, because it is used only together with a live offeredTarget.
    const juce::SpinLock::ScopedLockType sl (offerLock);
    offeredTarget = nullptr;
}

void ControllerManager::setLearnMode (bool shouldLearn)
{
    learning = shouldLearn;
    // Cleared on starting as well as on stopping, so a control or target left from an earlier
    // session can't be paired in the new one.
    clearLearnState();

    if (shouldLearn)
    {
        startTimer (learnTickMs);
        offerPoll.startTimer (offerPollMs);
    }
    else
    {
        stopTimer();
        offerPoll.stopTimer();
    }

    sendChangeMessage();
}

void ControllerManager::controlMoved (QvControl& control)
{
    if (! isLearning())
        return;

    // The latest movement wins: until a target is chosen, moving another control replaces this
    // one.
    pendingControl = &control;
    tryCompleteLearn();
}

void ControllerManager::targetChosen (QvControllable& target, int parameterId)
{
    if (! isLearning())
        return;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Recorded only; a busy slot or an unread offer keeps what is there.
        const juce::SpinLock::ScopedTryLockType sl (offerLock);

        // An attempt at the lock instead of a wait keeps the calling thread from being held up.
        // The first offer stays until it is collected, so of two quick choices the earlier one
        // counts.
        if (sl.isLocked() && offeredTarget.get() == nullptr)
        {
            offeredTarget = &target;
            offeredParameterId = parameterId;
        }

        return;
    }

    learnTarget = &target;
    learnParameterId = parameterId;
    tryCompleteLearn();
}

void ControllerManager::takeOfferFromOtherThread()
{
    juce::WeakReference<QvControllable> target;
    int parameterId = -1;

    {
        const juce::SpinLock::ScopedLockType sl (offerLock);
        // The swap empties the slot for the next offer. targetChosen() is called after the lock is
        // released, so the assignment work doesn't hold it.
        std::swap (target, offeredTarget);
        parameterId = offeredParameterId;
    }

    // A target deleted since it was offered reads as null and is dropped.
    if (auto* t = target.get())
        targetChosen (*t, parameterId);
}

void ControllerManager::tryCompleteLearn()
{
    auto* control = pendingControl.get();
    auto* target = learnTarget.get();

    // One half may come long before the other, in either order; each arrival tries again and stops
    // here until both are present.
    if (control == nullptr || target == nullptr)
        return;

    // A knob goes on sending while it is being turned, so the control just assigned comes in
    // again. Refusing it keeps the next chosen target from being given to the same knob; another
    // control has to be moved first.
    if (control == lastControl.get())
        return;

    // The same for the target, where the parameter counts too: after parameter 3 of a plugin,
    // parameter 4 of that plugin is accepted but 3 again is not.
    if (target == lastTarget.get() && learnParameterId == lastParameterId)
        return;

    auto* map = getActiveMap();

    if (map == nullptr)
        return;

    // Old assignments go first, so in this map a learned control drives just the new target. Other
    // maps keep theirs.
    map->removeAssignmentsOfControl (control);
    map->assign (*control, target->getControllableId(), learnParameterId);

    // Remembered for the two checks above. Both halves are then emptied, so the next assignment
    // needs a new movement and a new choice, and the idle count starts again.
    lastControl = control;
    lastTarget = target;
    lastParameterId = learnParameterId;
    pendingControl = nullptr;
    learnTarget = nullptr;
    idleTicks = 0;
}

void ControllerManager::timerCallback()
{
    learnTimerTick();
}

void ControllerManager::learnTimerTick()
{
    if (! isLearning())
        return;

    // Counts ticks since learning began or last made an assignment. If learnTimeoutTicks were 10,
    // nine ticks would return here and the tenth, finding idleTicks at 9, would end learning. With
    // a tick each second, the limit is thus a number of seconds.
    if (idleTicks++ != learnTimeoutTicks - 1)
        return;

    // Ends learning as setLearnMode (false) does, and the message lets listeners show that it has
    // stopped by itself.
    learning = false;
    clearLearnState();
    stopTimer();
    offerPoll.stopTimer();
    sendChangeMessage();
}

//==============================================================================
void ControllerManager::saveToTree (juce::ValueTree& element) const
{
    juce::ValueTree controllersElement (IDs::HardwareControllers);

    for (auto& controller : controllers)
    {
        juce::ValueTree child (IDs::HardwareController);
        controller->saveToTree (child);
        controllersElement.appendChild (child, nullptr);
    }

    element.appendChild (controllersElement, nullptr);

    juce::ValueTree mapsElement (IDs::HardwareCtrlMaps);

    for (auto& map : maps)
    {
        juce::ValueTree child (IDs::HardwareCtrlMap);
        map->saveToTree (child);
        mapsElement.appendChild (child, nullptr);
    }

    element.appendChild (mapsElement, nullptr);

    // Left out when no map is active; loadFromTree() then reads 0 and activates none.
    if (auto* map = getActiveMap())
        element.setProperty (IDs::ActiveMap, map->getMapId(), nullptr);
}

void ControllerManager::loadFromTree (const juce::ValueTree& element)
{
    // Loading replaces what is there and doesn't merge with it. An invalid tree therefore still
    // empties the manager.
    deleteAllMapsAndControllers();

    if (! element.isValid())
        return;

    // A damaged controller is left out rather than half made.
    for (const auto& child : element.getChildWithName (IDs::HardwareControllers))
        if (QvController::checkControllerContent (child).wasOk())
            createControllerFromTree (child);

    // Read after the controllers, so that the controls exist by the time the maps are loaded.
    for (const auto& child : element.getChildWithName (IDs::HardwareCtrlMaps))
    {
        maps.push_back (std::make_unique<ControllerMap> (*this));
        auto* map = maps.back().get();
        map->loadFromTree (child, true);
        // Each map is switched off after loading; the one to be active is chosen below, once all
        // are in the list.
        map->deactivate();
    }

    const int active = element.getProperty (IDs::ActiveMap, 0);

    if (active != 0)
        setActiveMap (findMapById (active));
}
