#pragma once

#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>

#include "controllers/ControllerMap.h"
#include "controllers/QvController.h"
#include "engine/QvControllable.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class DataModule;
class ProgramActionControl;
class UserPrompts;

/** The single owner of the project's hardware controllers and controller maps. It keeps
    one map active, resolves the ids stored assignments refer to (control ids and
    controllable ids), writes and reads the project's "HardwareControllers" element,
    builds the tree of everything a control can be mapped to, and runs learn ("Quick
    Assign"): the next control moved and the next target parameter changed are bound in
    the active map.

    Message thread. Only isInLearnMode() and targetChosen() come from other threads (a
    plug-in reporting a parameter change): such an offer is only recorded and taken up
    on the message thread.
*/
class ControllerManager  : public QvControllable::Manager,
                           public juce::ChangeBroadcaster,
                           private juce::Timer
{
public:
    static constexpr const char* defaultMapName = "Default Controller Map";
    static constexpr const char* noMapName = "No Map Selected";

    /** Starts with the one active "Default Controller Map". */
    explicit ControllerManager (DataModule* dataModule);
    ~ControllerManager() override;

    DataModule* getDataModule() const noexcept          { return dataModule; }
    /** The data module's prompts, or silent ones without a data module. */
    UserPrompts& getUserPrompts() const;

    /** Deletes every controller and map, then makes "Default Controller Map" and makes
        it active. */
    void resetToDefaultMap();

    //==============================================================================
    // Controllers.

    /** What makes a controller of one kind. */
    using ControllerFactory = std::function<std::unique_ptr<QvController> (ControllerManager&)>;

    /** Lets loading create controllers of the kind whose getTypeName() is typeName. */
    void addControllerKind (const juce::String& typeName, ControllerFactory factory);

    int getNumControllers() const noexcept              { return (int) controllers.size(); }
    QvController* getController (int index) const;
    /** Appends a controller made elsewhere (the creation dialogs); sends no message. */
    QvController* addController (std::unique_ptr<QvController> controller);
    /** Creates the kind named by "ControllerType" and lets it read the element; none
        for an unknown kind. No change message. */
    QvController* createControllerFromTree (const juce::ValueTree& element);
    void removeController (QvController* controller);
    QvControl* findControlById (int controlId) const;

    /** Asks for a ".ctrl2" file and loads it: a file that fails the checks is refused
        with a warning and adds nothing. */
    void loadControllerFromFile();
    /** The same for a known file; returns what was made. */
    QvController* loadControllerFromFile (const juce::File& file, juce::Result& result);

    /** Runs the "New Midi Controller" dialog; OK adds a MIDI controller with its name
        and devices, anything else adds nothing. */
    void createMidiController();

    /** Runs the "New OSC Controller" dialog; OK appends an OSC controller with its
        name, host, ports and receiver settings (so it connects), anything else adds
        nothing. */
    void createOscController();

    //==============================================================================
    // Maps.

    int getNumMaps() const noexcept                     { return (int) maps.size(); }
    ControllerMap* getMap (int index) const;
    int indexOfMap (const ControllerMap* map) const;
    ControllerMap* findMapById (int mapId) const;

    ControllerMap* getActiveMap() const noexcept        { return activeMap.get(); }
    /** 0 when no map is active. */
    int getActiveMapId() const;
    /** The active map's name, or "No Map Selected". */
    juce::String getActiveMapName() const;
    /** -1 when no map is active. */
    int getActiveMapIndex() const                       { return indexOfMap (getActiveMap()); }

    /** Deactivates the active map and activates this one (which sends its targets'
        values to the controls); none changes nothing. Sends a change message. */
    void setActiveMap (ControllerMap* map);
    void setActiveMap (int index)                       { setActiveMap (getMap (index)); }
    void setActiveMapById (int mapId)                   { setActiveMap (findMapById (mapId)); }

    /** Appends "Controller Map <n>"; it is not activated. */
    ControllerMap* createMap();
    /** Appends a map with that name and returns its index; it is not activated. */
    int addControllerMap (const juce::String& name);
    /** An inactive copy named after the source with " Copy". */
    ControllerMap* duplicateMap (int index);
    /** Asks for the new name ("Rename Controller Map"). */
    void renameMap (int index);
    /** Never removes the last map; makes the first map active. */
    void deleteMap (int index);

    // The names as the map list shows them.
    int getNumControllerMaps() const noexcept           { return getNumMaps(); }
    juce::String getControllerMapName (int index) const;

    void sendFeedbackFor (const juce::String& controllableId) override;
    void removeAssignmentsOfControllable (const juce::String& controllableId) override;
    void removeControllableFromAllMaps (const juce::String& controllableId) { removeAssignmentsOfControllable (controllableId); }

    //==============================================================================
    // Targets.

    /** The program actions, then each chain (itself or a member), then each loaded
        plug-in, first match. */
    QvControllable* findControllable (const juce::String& controllableId) const;
    /** "ControlParameterList" with the program actions and every chain and plug-in. */
    void buildTargetTree (juce::ValueTree& root) const;

    /** The program-action target announces itself here while it lives. */
    void setProgramActions (ProgramActionControl* target) noexcept  { programActions = target; }
    ProgramActionControl* getProgramActions() const noexcept        { return programActions; }

    //==============================================================================
    // Learn.

    /** Sends a change message. */
    void setLearnMode (bool shouldLearn);
    void toggleLearnMode()                              { setLearnMode (! isLearning()); }
    bool isLearning() const noexcept                    { return learning.load(); }
    bool isInLearnMode() const override                 { return learning.load(); }

    void controlMoved (QvControl& control);

    /** One tick of the learn timer: the fifth since learning started or since the last
        pair ends learn mode. */
    void learnTimerTick();
    /** Any thread; from another thread the offer is handed to the message thread. */
    void targetChosen (QvControllable& target, int parameterId) override;

    //==============================================================================
    /** Appends "HardwareControllers", "HardwareCtrlMaps" and, with a map active,
        "ActiveMap" to the element. */
    void saveToTree (juce::ValueTree& element) const;
    /** Replaces every controller and map by the element's; an invalid element leaves
        none. Controllers first, so that the maps' control ids resolve. */
    void loadFromTree (const juce::ValueTree& element);

    /** The idle ticks after which learn ends by itself. */
    static constexpr int learnTimeoutTicks = 5;

private:
    void timerCallback() override;
    void tryCompleteLearn();
    void clearLearnState();
    void takeOfferFromOtherThread();
    void deleteAllMapsAndControllers();

    struct OfferPoll  : juce::Timer
    {
        explicit OfferPoll (ControllerManager& m) : manager (m) {}
        void timerCallback() override   { manager.takeOfferFromOtherThread(); }
        ControllerManager& manager;
    };

    int idleTicks = 0;
    std::vector<std::unique_ptr<QvController>> controllers;
    std::vector<std::unique_ptr<ControllerMap>> maps;
    juce::WeakReference<ControllerMap> activeMap;
    DataModule* dataModule;
    ProgramActionControl* programActions = nullptr;
    std::map<juce::String, ControllerFactory> kinds;

    std::atomic<bool> learning { false };
    juce::WeakReference<QvControllable> learnTarget, lastTarget;
    int learnParameterId = -1, lastParameterId = -1;
    juce::WeakReference<QvControl> lastControl, pendingControl;

    // An offer from another thread, written only into an empty slot, emptied here.
    juce::SpinLock offerLock;
    juce::WeakReference<QvControllable> offeredTarget;
    int offeredParameterId = -1;
    OfferPoll offerPoll { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ControllerManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerManager)
};
