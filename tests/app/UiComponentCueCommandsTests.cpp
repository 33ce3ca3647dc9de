// The program's cue commands through the real command manager: they act on the armed
// cue list, and do nothing without one. Needs a display (run under Xvfb).

#include "app/DataModuleTestRig.h"

#include "app/CommandIDs.h"
#include "app/UiComponent.h"
#include "cues/CueListManager.h"

using namespace DataModuleTestRig;

namespace
{
    using UiComponentCueCommandsTest = SettingsFolderTest;

    // A missing cue becomes the text "none", so a null current or next cue fails the comparison
    // below with a readable message instead of being dereferenced.
    juce::String nameOf (const Cue* cue)     { return cue != nullptr ? cue->getName() : juce::String ("none"); }
}

TEST_F (UiComponentCueCommandsTest, TheTransportCommandsActOnTheArmedList)
{
    // Declared before the component that is given its address, so it is destroyed after it.
    juce::ApplicationCommandManager commands;
    Rig rig;
    UiComponent ui (rig.dm, &commands);
    commands.setFirstCommandTarget (&ui);

    auto& manager = *rig.dm->getCueListManager();
    manager.stopRunning();

    // Nothing armed: handled, nothing happens.
    for (auto id : { CommandIDs::fireNextCue, CommandIDs::stepUp, CommandIDs::stepDown, CommandIDs::firePreviousCue,
                     CommandIDs::goToTop, CommandIDs::stopAllAudioCues })
        EXPECT_TRUE (commands.invokeDirectly (id, false)) << id;

    auto* other = manager.addNewCueList();
    auto* armed = manager.addNewCueList();
    manager.setListArmed (armed, true);

    // Both lists get the same four cues, so a command that reached the wrong list would have cues
    // to move through there and would show in the checks on the unarmed list.
    for (auto* list : { other, armed })
    {
        for (auto* name : { "A", "B", "C", "D" })
        {
            auto cue = std::make_unique<Cue>();
            cue->setName (name);
            list->addSubCue (std::move (cue), -1, false);
        }
    }

    struct Step { juce::CommandID command; const char* current; const char* next; };
    // The steps build on one another. Firing makes the next cue current and moves next on by one:
    // from B/C to C/D. Stepping moves only next: B/C becomes B/D, then B/C again. Firing the
    // previous cue takes C/D back to B/C, and going to the top leaves B current with A next.
    const Step steps[] =
    {
        { CommandIDs::fireNextCue,     "A", "B" },
        { CommandIDs::fireNextCue,     "B", "C" },
        { CommandIDs::stepDown,        "B", "D" },
        { CommandIDs::stepUp,          "B", "C" },
        { CommandIDs::fireNextCue,     "C", "D" },
        { CommandIDs::firePreviousCue, "B", "C" },
        { CommandIDs::goToTop,         "B", "A" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (commands.getNameOfCommand (step.command).toStdString());
        EXPECT_TRUE (commands.invokeDirectly (step.command, false));
        EXPECT_EQ (nameOf (armed->getCurrentCue()), step.current);
        EXPECT_EQ (nameOf (armed->getNextCue()), step.next);
    }

    EXPECT_EQ (other->getCurrentCue(), nullptr);
    EXPECT_EQ (other->getNextCue(), nullptr);

    // The panic key.
    EXPECT_EQ (commands.getKeyMappings()->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)),
               CommandIDs::stopAllAudioCues);
    EXPECT_EQ (commands.getNameOfCommand (CommandIDs::stopAllAudioCues), "Stop All Audio Cues");
    EXPECT_TRUE (commands.invokeDirectly (CommandIDs::stopAllAudioCues, false));

    // The manager holds a plain pointer to its target, and the component is destroyed first, so
    // the pointer is cleared here.
    commands.setFirstCommandTarget (nullptr);
}
