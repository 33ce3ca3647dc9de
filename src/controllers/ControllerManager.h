#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/QvControllable.h"

class DataModule;

/** The hardware controllers and their controller maps, and the controller side that
    every processor reaches through QvControllable::Manager.

    For now it keeps the names of its maps and which one is active, and the learn-mode
    flag; controllers, assignments and feedback come with the controllers themselves.
    A change message tells of a new active map or a switch of learn mode. The data
    module makes it first, so that every processor finds it. Message thread.
*/
class ControllerManager  : public QvControllable::Manager,
                           public juce::ChangeBroadcaster
{
public:
    static constexpr const char* defaultMapName = "Default Controller Map";
    static constexpr const char* noMapName = "No Map Selected";

    /** Starts without any map; the data module resets it to the default map at once. */
    explicit ControllerManager (DataModule* dataModule);
    ~ControllerManager() override;

    /** Deletes every controller and map, then makes "Default Controller Map" and makes
        it active. */
    void resetToDefaultMap();

    /** Appends an empty map and returns its index; the active map stays. */
    int addControllerMap (const juce::String& name);

    int getNumControllerMaps() const noexcept           { return mapNames.size(); }
    juce::String getControllerMapName (int index) const { return mapNames[index]; }
    /** -1 when no map is active. */
    int getActiveMapIndex() const noexcept              { return activeMap; }
    /** The active map's name, or "No Map Selected". */
    juce::String getActiveMapName() const;
    /** Makes the map at the index active (an index naming no map leaves none active);
        sends a change message. */
    void setActiveMap (int index);

    /** Sends a change message. */
    void setLearnMode (bool shouldLearn);

    //==============================================================================
    bool isInLearnMode() const override                 { return learnMode.load(); }
    /** Learning pairs a control with the target; without controllers there is no
        pair to complete. */
    void targetChosen (QvControllable&, int) override   {}
    /** No map holds assignments yet, so there is nothing to send or delete. */
    void sendFeedbackFor (const juce::String&) override {}
    void removeAssignmentsOfControllable (const juce::String&) override {}

private:
    DataModule* dataModule;
    juce::StringArray mapNames;
    int activeMap = -1;
    std::atomic<bool> learnMode { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerManager)
};
