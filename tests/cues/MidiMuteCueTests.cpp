// The MIDI mute cue on a real data module: entries by processor id, plug-ins found
// before chains, isolated and missing processors skipped and kept, and the entries'
// numeric names kept by the project file and by templates.

#include "app/DataModuleTestRig.h"
#include "app/NewTemplateComponent.h"
#include "app/ProjectTemplates.h"
#include "app/QvProject.h"
#include "app/QvProjectTestRig.h"
#include "cues/CueKindIdentifiers.h"
#include "cues/CueListManager.h"
#include "cues/CueRunning.h"
#include "cues/MidiMuteCue.h"
#include "common/ProjectWaits.h"

namespace
{
    using MidiMuteCueTest = ModelTestRig::SettingsFolderTest;
    using MidiMuteCueProject = QvProjectTestRig::ProjectTest;

    // Walks the lists in order and returns the first mute cue, or null when no list holds one. The
    // cue belongs to its list, so the pointer is only good until the project is replaced.
    MidiMuteCue* findMuteCue (CueListManager& manager)
    {
        for (int l = 0; l < manager.getNumCueLists(); ++l)
            for (int i = 0; i < manager.getCueList (l)->getNumSubCues(); ++i)
                if (auto* cue = dynamic_cast<MidiMuteCue*> (manager.getCueList (l)->getSubCue (i)))
                    return cue;

        return nullptr;
    }
}

// Four processors each stand for one case: an entry that unmutes, an entry that mutes, an entry on
// an isolated chain, and no entry at all.
TEST_F (MidiMuteCueTest, EntriesMuteAndUnmuteTheirProcessorsAndLeaveTheOthers)
{
#if CORVANE_HAVE_TEST_PLUGINS
    DataModuleTestRig::Rig rig;
    auto* chain = rig.chains().createChain ("Keys");
    ASSERT_NE (chain, nullptr);
    auto* member = rig.loadIntoChain (rig.gain(), *chain);
    auto* isolated = rig.chains().createChain ("Isolated");
    auto* untouched = rig.chains().createChain ("Untouched");
    ASSERT_TRUE (member != nullptr && isolated != nullptr && untouched != nullptr);

    // Each processor starts opposite to what a wrong or missing action would leave. The chain is
    // muted because its entry unmutes it, and the untouched chain is muted so that treating a
    // missing entry as "unmute" would show.
    chain->setMidiMuted (true, false);
    isolated->setIsolated (true, false);
    untouched->setMidiMuted (true, false);

    MidiMuteCue cue;
    EXPECT_EQ (cue.getDefaultName(), "Midi Mute Cue");
    EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);     // empty: nothing happens
    EXPECT_TRUE (chain->isMidiMuted());

    // A chain and its member plug-in are separate entries.
    cue.setMuteState ((int) chain->getId(), false, true);
    cue.setMuteState ((int) member->getId(), true, true);
    cue.setMuteState ((int) isolated->getId(), true, true);
    cue.setMuteState (424242, true, true);                      // no such processor
    EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);

    EXPECT_FALSE (chain->isMidiMuted());
    EXPECT_TRUE (member->isMidiMuted());
    // The entry asked for a mute, but isolation wins over it at firing.
    EXPECT_FALSE (isolated->isMidiMuted());
    EXPECT_TRUE (untouched->isMidiMuted());
    // An entry with no processor is skipped by the firing but stays in the cue, so the count is
    // still four: chain, member, isolated chain and 424242.
    EXPECT_TRUE (cue.hasMuteState (424242));
    EXPECT_EQ (cue.getNumMuteStates(), 4);
    // A missing entry and an entry that unmutes both read as not muted. Only hasMuteState tells
    // them apart.
    EXPECT_FALSE (cue.isMuted ((int) untouched->getId()));
    EXPECT_FALSE (cue.hasMuteState ((int) untouched->getId()));

    cue.removeMuteState ((int) member->getId());
    EXPECT_FALSE (cue.hasMuteState ((int) member->getId()));
    cue.clearMuteStates();
    EXPECT_EQ (cue.getNumMuteStates(), 0);
#else
    GTEST_SKIP() << "test plug-ins not built";
#endif
}

TEST (MidiMuteCue, EntriesAreNamedByTheDecimalIdAndAnEmptyMapIsStoredToo)
{
    MidiMuteCue cue;
    juce::ValueTree emptyTree ("QVCue");
    cue.saveToTree (emptyTree);
    ASSERT_TRUE (emptyTree.getChildWithName (IDs::MuteStates).isValid());
    EXPECT_EQ (emptyTree.getChildWithName (IDs::MuteStates).getNumProperties(), 0);

    // The property name is the signed decimal id and its value is the mute flag, so -5 is stored
    // under "-5".
    cue.setMuteState (-5, true, false);
    cue.setMuteState (1234567, false, false);
    juce::ValueTree tree ("QVCue");
    cue.saveToTree (tree);
    const auto states = tree.getChildWithName (IDs::MuteStates);
    EXPECT_TRUE ((bool) states["-5"]);
    // Checked by presence, because this entry's value is false and a missing property would read
    // as false too.
    EXPECT_TRUE (states.hasProperty ("1234567"));

    // Through the binary stream the project file uses, and through a copy.
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto read = juce::ValueTree::readFromData (out.getData(), out.getDataSize());
    MidiMuteCue loaded;
    loaded.setMuteState (99, true, false);   // emptied before reading
    loaded.loadFromTree (read, false);
    EXPECT_EQ (loaded.getNumMuteStates(), 2);
    EXPECT_TRUE (loaded.isMuted (-5));
    EXPECT_TRUE (loaded.hasMuteState (1234567));
    EXPECT_FALSE (loaded.isMuted (1234567));

    std::unique_ptr<Cue> holder;
    auto* copy = CueRunning::cloneOf (cue, holder);
    ASSERT_NE (copy, nullptr);
    // A clone is a cue of its own with a new uid, but it carries the same entries.
    EXPECT_NE (copy->getUid(), cue.getUid());
    EXPECT_TRUE (copy->isMuted (-5));
    EXPECT_EQ (copy->getNumMuteStates(), 2);

    // A tree without the MuteStates child loads as a cue with no entries.
    MidiMuteCue bare;
    bare.loadFromTree (juce::ValueTree ("QVCue"), false);
    EXPECT_EQ (bare.getNumMuteStates(), 0);
}

TEST (MidiMuteCue, StoredNamesThatAreNoIdArePassedOver)
{
    juce::ValueTree tree ("QVCue");
    juce::ValueTree states (IDs::MuteStates);

    // Three of the seven names are whole numbers that fit an int: 12, -5 and 0. The others are no
    // number, have an exponent or a fraction, or, like 99999999999, exceed the 32-bit range.
    for (const char* name : { "12", "-5", "abc", "1e300", "99999999999", "0", "3.5" })
        states.setProperty (name, true, nullptr);

    tree.appendChild (states, nullptr);
    MidiMuteCue loaded;
    loaded.loadFromTree (tree, false);

    EXPECT_EQ (loaded.getNumMuteStates(), 3);
    EXPECT_TRUE (loaded.isMuted (12));
    EXPECT_TRUE (loaded.isMuted (-5));
    EXPECT_TRUE (loaded.hasMuteState (0));
}

TEST_F (MidiMuteCueProject, EntriesSurviveTheProjectFileAndATemplate)
{
    QvProjectTestRig::Rig rig;
    auto& manager = *rig.dm->getCueListManager();
    auto* list = manager.addNewCueList();
    ASSERT_NE (list, nullptr);
    auto* cue = static_cast<MidiMuteCue*> (list->addSubCue (std::make_unique<MidiMuteCue>(), -1, false));
    // No processor is created for either id, so the entries have to survive on their numbers
    // alone. One mutes and one unmutes, so both values pass through the files.
    cue->setMuteState (-5, true, true);
    cue->setMuteState (77, false, true);

    // Looks the cue up afresh at each step, since opening a project replaces the cue made above. A
    // failed ASSERT leaves only this lambda, so the next step still runs.
    const auto check = [&manager] (const char* step)
    {
        SCOPED_TRACE (step);
        auto* loaded = findMuteCue (manager);
        ASSERT_NE (loaded, nullptr);
        EXPECT_EQ (loaded->getNumMuteStates(), 2);
        EXPECT_TRUE (loaded->isMuted (-5));
        EXPECT_TRUE (loaded->hasMuteState (77));
        EXPECT_FALSE (loaded->isMuted (77));
    };

    const auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (rig.saveAs (file));

    // Answers the template prompt in code: it types the name into the field called "nameEditor"
    // and returns 1 as the dialog's result. That name becomes the template's file name below.
    rig.prompts.answerDialog = [] (juce::Component& content)
    {
        for (auto* child : content.getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*> (child); editor != nullptr && child->getName() == "nameEditor")
                editor->setText ("Mutes");

        return 1;
    };
    ASSERT_TRUE (rig.saveAsTemplate());
    const auto templateFile = ProjectTemplates::getFolder().getChildFile ("Mutes.RACK2");
    ASSERT_TRUE (templateFile.existsAsFile());

    ProjectWaits::openNow (rig.project(), file);
    check ("project");

    ProjectWaits::openNow (rig.project(), templateFile);
    check ("template");
}
