#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/QvControllable.h"

#include <functional>

class ControllerManager;

/** The program's commands and the recall of view sets 11 to 32 as one controllable
    target, "ProgramActions": a control assigned to a command id invokes that command
    through the main content component, asynchronously, whenever its value fires; one
    assigned to a view-set id recalls that view set. Made by the main content component
    with its command target; it makes itself known to the controller manager for as
    long as it lives. Message thread.
*/
class ProgramActionControl  : public QvControllable
{
public:
    /** recallViewSet is given a view-set index. */
    ProgramActionControl (juce::ApplicationCommandTarget& commandTarget, std::function<void (int)> recallViewSet,
                          ControllerManager* manager);
    ~ProgramActionControl() override;

    static constexpr int highestCommandId = 0x200000;
    static constexpr int firstViewSetRecallId = 0x200100;   // view set index 10
    static constexpr int lastViewSetRecallId = 0x200131;
    static constexpr int viewSetIndexOffset = 0x2000F6;

    void fillParameterTree (juce::ValueTree& parent) override;
    juce::String getControllableId() override          { return "ProgramActions"; }
    juce::String getControllableTypeId() override      { return "ProgramActions"; }
    bool setParameterFromControl (int parameterId, float value, Mapping& transform) override;
    float getParameterValue (int) override             { return 0.0f; }

private:
    bool isListedCommand (int commandId);
    void invokeCommand (int commandId);

    juce::ApplicationCommandTarget& commands;
    std::function<void (int)> recallViewSet;
    juce::WeakReference<QvControllable::Manager> managerRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramActionControl)
};
