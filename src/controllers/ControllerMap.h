#pragma once

#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>

#include "controllers/ControlAssignment.h"

#include <map>
#include <memory>
#include <vector>

class ControllerManager;
class QvControl;

/** A named set of control assignments. One map of the project is active: only its
    assignments are attached, so only they move targets and carry feedback. A map also
    keeps, per target, whether that target follows its controls only while selected.

    At most one assignment per control, target and parameter. Message thread.
*/
class ControllerMap  : public juce::ChangeBroadcaster
{
public:
    explicit ControllerMap (ControllerManager& manager);
    virtual ~ControllerMap() override;

    /** "Name", "mapId" and "Assignments" with one "Assignment" per assignment. */
    virtual void saveToTree (juce::ValueTree& element);
    /** Creates the stored assignments whose control and target still exist; they come
        attached, so a caller filling a map that is not to be active deactivates it. */
    virtual void loadFromTree (const juce::ValueTree& element, bool readNameAndId);

    const juce::String& getName() const noexcept        { return name; }
    void setName (const juce::String& newName);
    int getMapId() const noexcept                       { return mapId; }
    ControllerManager& getManager() const noexcept      { return manager; }

    /** The existing assignment of the three, or a new attached one; none when the id
        names no target. */
    ControlAssignment* assign (QvControl& control, const juce::String& controllableId, int parameterId);
    void removeAssignment (const QvControl* control, const juce::String& controllableId, int parameterId);
    void removeAssignmentsOfControl (const QvControl* control);
    void removeAssignmentsOfControllable (const juce::String& controllableId);

    ControlAssignment* findAssignment (const QvControl* control, const juce::String& controllableId, int parameterId) const;
    bool hasAssignment (const QvControl* control, const juce::String& controllableId, int parameterId) const;
    bool isParameterAssigned (const juce::String& controllableId, int parameterId) const;
    int countAssignmentsOfControl (const QvControl* control) const;
    juce::Array<ControlAssignment*> getAssignmentsForControllable (const juce::String& controllableId) const;
    int getNumAssignments() const noexcept              { return (int) assignments.size(); }
    ControlAssignment* getAssignment (int index) const;

    void activate();
    void deactivate();
    /** Sends every assigned parameter of the target its current value, mapped for the
        control. */
    void sendFeedbackFor (const juce::String& controllableId);

    bool isSelectMode (const juce::String& controllableId) const;
    void setSelectMode (const juce::String& controllableId, bool shouldOnlyFollowWhenSelected, bool applyToAssignments);

private:
    template <typename Predicate>
    int removeWhere (Predicate&& predicate);

    std::vector<std::unique_ptr<ControlAssignment>> assignments;
    std::map<juce::String, bool> selectModes;
    int mapId;
    juce::String name;
    ControllerManager& manager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ControllerMap)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMap)
};
