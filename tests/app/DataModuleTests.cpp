// The data module on a real settings folder and the test plug-ins: what its
// construction leaves, the device state in "AudioMidiSettings.xml", the global
// snapshot list, its listeners and emptying the model.

#include "app/DataModuleTestRig.h"

#include "app/QvProject.h"
#include "controllers/ControllerManager.h"
#include "cues/AudioCueEngine.h"
#include "cues/CueListManager.h"
#include "engine/Identifiers.h"
#include "engine/MidiHandler.h"
#include "engine/SettingsFolder.h"
#include "snapshots/GlobalSnapshotList.h"
#include "common/ProjectWaits.h"

using namespace DataModuleTestRig;

namespace
{
    using DataModuleTest = SettingsFolderTest;

    // Only builds the path and creates nothing, so a test can also use it to assert that the file
    // does not exist yet.
    juce::File settingsFile()   { return getSettingsFolder().getChildFile ("AudioMidiSettings.xml"); }

    // Opens the properties file afresh on each call, so the result is what has reached the disk,
    // not what a live rig holds. The tests call it after the rig's scope has ended, because the
    // rig's destruction writes the state. Null comes back when the key is missing or its value
    // does not parse as XML, so callers check before using it.
    std::unique_ptr<juce::XmlElement> readStoredSettings()
    {
        auto file = AudioCore::openSettingsPropertiesFile ("AudioMidiSettings.xml");
        return file->getXmlValue ("AudioMidiSettings");
    }

    // Call this before constructing a Rig, since the stored state is read while the data module is
    // being built. A failed ASSERT returns from this helper only; the calling test carries on with
    // its next line.
    void writeStoredSettings (const juce::String& xmlText)
    {
        auto xml = juce::parseXML (xmlText);
        ASSERT_NE (xml, nullptr);
        auto file = AudioCore::openSettingsPropertiesFile ("AudioMidiSettings.xml");
        file->setValue ("AudioMidiSettings", xml.get());
        // The value is only in memory until this save, and the rig opens the file through its own
        // object. False means the write failed.
        ASSERT_TRUE (file->saveIfNeeded());
    }

    // Counts only the cleared callback. A counter rather than a flag lets the test tell one
    // notification from two.
    struct SnapshotListener : GlobalSnapshotListener
    {
        void globalSnapshotAdded (GlobalSnapshot*) override     {}
        void globalSnapshotRemoved (GlobalSnapshot*) override   {}
        void globalSnapshotsChanged() override                  {}
        void globalSnapshotsCleared() override  { ++cleared; }
        int cleared = 0;
    };
}

TEST_F (DataModuleTest, ConstructionBuildsTheManagersTheEngineAndTheAudioCueNode)
{
    Rig rig;
    auto& dm = *rig.dm;

    // The controller manager came first: the audio-cue engine made later found it.
    auto* controllers = dm.getControllerManagerObject();
    ASSERT_NE (controllers, nullptr);
    EXPECT_EQ (controllers->getNumControllerMaps(), 1);
    EXPECT_EQ (controllers->getControllerMapName (0), "Default Controller Map");
    EXPECT_EQ (controllers->getActiveMapIndex(), 0);
    EXPECT_EQ (dm.getControllerManager(), controllers);

    ASSERT_NE (dm.getPluginManager(), nullptr);
    ASSERT_NE (dm.getAudioCore(), nullptr);
    // Compares addresses: the data module hands out the audio core's own MIDI handler, not a
    // second one.
    EXPECT_EQ (&dm.getMidiHandler(), &dm.getAudioCore()->getMidiHandler());

    auto* engine = dm.getAudioCueEngine();
    ASSERT_NE (engine, nullptr);
    // 159 is the fixed node id under which the router holds the audio-cue engine. The clearModel
    // test uses the same id to wire it.
    EXPECT_EQ (rig.router().getProcessorForId (159), engine);
    EXPECT_EQ (engine->getName(), "Audio Cues");
    EXPECT_EQ (engine->getControllerManager().get(), controllers);

    ASSERT_NE (dm.getCueListManager(), nullptr);
    EXPECT_TRUE (dm.getCueListManager()->isRunning());
    EXPECT_TRUE (dm.getCueListManager()->isTicking());

    ASSERT_NE (dm.getProject(), nullptr);
    ASSERT_NE (dm.getThumbnailCache(), nullptr);

    // Until the main content component asks for it.
    EXPECT_EQ (dm.getGlobalSnapshotList(), nullptr);
    EXPECT_EQ (dm.getUiComponent(), nullptr);

    // The chains reach the data module for their plug-ins.
    EXPECT_EQ (rig.chains().getPluginLifecycle(), static_cast<PluginLifecycle*> (&dm));
}

TEST_F (DataModuleTest, TheProjectCountsAPluginAddedButNotABareChangeMessage)
{
#if CORVANE_HAVE_TEST_PLUGINS
    Rig rig;
    auto* project = rig.dm->getProject();
    // Delivers whatever construction left queued, so that no late change message can mark the
    // project after the flag is reset on the next line.
    rig.router().dispatchPendingMessages();
    project->setChanged (false);

    // The engine speaks also when nothing the file keeps has changed.
    rig.router().sendChangeMessage();
    // sendChangeMessage only queues. Without this dispatch the check below would pass simply
    // because nothing had been delivered yet.
    rig.router().dispatchPendingMessages();
    EXPECT_FALSE (ProjectWaits::changedNow (*project));

    // Resets again because a failed EXPECT does not end the test, and the plug-in load must be the
    // only thing that can set the flag.
    project->setChanged (false);
    ASSERT_NE (rig.dm->loadPlugin (rig.gain(), 0, true, nullptr), nullptr);
    EXPECT_TRUE (ProjectWaits::changedNow (*project));
#else
    GTEST_SKIP() << "test plug-ins not built";
#endif
}

TEST_F (DataModuleTest, WithoutTheSettingsFileNoDeviceOpensAndTheDestructorWritesAnEmptyState)
{
    ASSERT_FALSE (settingsFile().exists());

    {
        // The inner scope matters: the file is written when the rig is destroyed, so it can be
        // read only after the closing brace.
        Rig rig;
        EXPECT_EQ (rig.dm->getAudioCore()->getCurrentAudioDevice(), nullptr);
    }

    ASSERT_TRUE (settingsFile().existsAsFile());
    auto stored = readStoredSettings();
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getTagName(), "AudioMidiSettings");

    auto* state = stored->getChildByName ("AudioDeviceState");
    ASSERT_NE (state, nullptr);
    // The element is there but has no DEVICESETUP child. This is the same shape as the "empty
    // state" case in the next test, which opens the default device on the following start.
    EXPECT_EQ (state->getNumChildElements(), 0);
}

TEST_F (DataModuleTest, AStoredStateWithoutASetupOrWithAMissingDeviceOpensTheDefaultDevice)
{
    struct Case { const char* name; const char* xml; };

    // Each case gets its own file and its own rig. The rig's destructor overwrites the file at the
    // end of a pass, so the next pass has to write its XML again.
    for (auto c : { Case { "empty state", "<AudioMidiSettings><AudioDeviceState/></AudioMidiSettings>" },
                    Case { "missing device", "<AudioMidiSettings><AudioDeviceState>"
                                             "<DEVICESETUP deviceType=\"Virtual\" audioOutputDeviceName=\"No Such Device\" "
                                             "audioInputDeviceName=\"No Such Device\"/>"
                                             "</AudioDeviceState></AudioMidiSettings>" } })
    {
        SCOPED_TRACE (c.name);
        writeStoredSettings (c.xml);

        Rig rig;
        EXPECT_NE (rig.dm->getAudioCore()->getCurrentAudioDevice(), nullptr);
    }
}

TEST_F (DataModuleTest, AFileWithoutTheDeviceStateElementLeavesTheDeviceClosed)
{
    // Differs from the "empty state" case above only in lacking the AudioDeviceState child. That
    // alone decides between no device and the default one.
    writeStoredSettings ("<AudioMidiSettings/>");

    Rig rig;
    EXPECT_EQ (rig.dm->getAudioCore()->getCurrentAudioDevice(), nullptr);
}

TEST_F (DataModuleTest, AnExplicitDeviceIsSavedByTheDestructorAndOpenedAgainNextTime)
{
    {
        Rig rig;
        rig.openVirtual ("Virtual 8 Channels", 8, 8);
    }

    auto stored = readStoredSettings();
    ASSERT_NE (stored, nullptr);
    auto* state = stored->getChildByName ("AudioDeviceState");
    ASSERT_NE (state, nullptr);
    auto* setup = state->getChildByName ("DEVICESETUP");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "Virtual");
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "Virtual 8 Channels");

    // Works because Rig passes false to its base, which keeps the state stored by the earlier rig.
    Rig again;
    auto* device = again.dm->getAudioCore()->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Virtual 8 Channels");
}

TEST_F (DataModuleTest, TheGlobalSnapshotListStartsWithItsDefaultFilterAndIsReplacedOnASecondCall)
{
    Rig rig;
    auto* fakeUi = reinterpret_cast<UiComponent*> (&rig);   // only stored, never used

    rig.dm->createGlobalSnapshotList (fakeUi);
    auto* first = rig.dm->getGlobalSnapshotList();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (rig.dm->getUiComponent(), fakeUi);

    auto& filter = first->getDefaultFilter();

    // Goes through all flags, not just the four excluded ones, so a flag added later is expected
    // to be included unless it is listed here.
    for (auto& flag : SnapshotFilter::getAllFlags())
    {
        SCOPED_TRACE (flag.toString());
        const bool expected = flag == IDs::workspace || flag == IDs::audioPatch
                           || flag == IDs::midiPatch || flag == IDs::chainOrder;
        EXPECT_EQ (filter.isExcluded (flag), expected);
    }

    // From here on neither first nor filter may be used, as both belong to the list being
    // replaced.
    rig.dm->createGlobalSnapshotList (nullptr);
    EXPECT_NE (rig.dm->getGlobalSnapshotList(), nullptr);
    EXPECT_EQ (rig.dm->getUiComponent(), nullptr);
}

TEST_F (DataModuleTest, ListenersAreToldLastFirstAndOneMayRemoveItself)
{
#if CORVANE_HAVE_TEST_PLUGINS
    Rig rig;
    juce::StringArray log;
    RecordingListener a (log, "a."), b (log, "b."), c (log, "c.");

    rig.dm->addProcessorAddRemoveListener (&a);
    rig.dm->addProcessorAddRemoveListener (&b);
    rig.dm->addProcessorAddRemoveListener (&c);
    rig.dm->addProcessorAddRemoveListener (&b);       // once only
    rig.dm->addProcessorAddRemoveListener (nullptr);  // ignored

    // The callback runs after the entry is logged, so b still records its own "added" call. It
    // then unregisters in the middle of the notification, and a, which is next in line, must still
    // be reached.
    b.onCall = [&] { rig.dm->removeProcessorAddRemoveListener (&b); };

    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);
    // Kept as text because p must not be used once removePlugin has run, while the second
    // comparison still needs the id.
    const auto id = juce::String (p->getId());
    // Registered as a, b, c and told as c, b, a. A second entry for b would show up here as an
    // extra line.
    EXPECT_EQ (log, list ({ "c.added:" + id, "b.added:" + id, "a.added:" + id }));

    log.clear();
    rig.dm->removePlugin (p, false);
    EXPECT_EQ (log, list ({ "c.removing:" + id, "a.removing:" + id }));

    // The listeners are declared after the rig and so destroyed before it. Those still registered
    // have to leave first, or the rig's teardown could call dead objects; b has already removed
    // itself.
    rig.dm->removeProcessorAddRemoveListener (&a);
    rig.dm->removeProcessorAddRemoveListener (&c);
#else
    GTEST_SKIP() << "test plug-ins not built";
#endif
}

TEST_F (DataModuleTest, ProcessorsAreFoundByIdAmongPluginsThenChains)
{
#if CORVANE_HAVE_TEST_PLUGINS
    Rig rig;
    auto* chain = rig.chains().createChain ("Keys");
    ASSERT_NE (chain, nullptr);
    auto* member = rig.loadIntoChain (rig.gain(), *chain);
    // The same plug-in as the chain member, so only the id can tell the two apart.
    auto* node = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (member, nullptr);
    ASSERT_NE (node, nullptr);

    EXPECT_EQ (rig.dm->getProcessorById (member->getId()), member);
    EXPECT_EQ (rig.dm->getProcessorById (node->getId()), node);
    EXPECT_EQ (rig.dm->getProcessorById (chain->getId()), chain);
    EXPECT_EQ (rig.dm->getProcessorById (12345), nullptr);
#else
    GTEST_SKIP() << "test plug-ins not built";
#endif
}

TEST_F (DataModuleTest, ClearModelLeavesNoPluginsChainsSnapshotsOrCueListsAndOnlyWiresNotIntoTheOutputs)
{
#if CORVANE_HAVE_TEST_PLUGINS
    Rig rig;
    rig.openVirtual ("Virtual Stereo", 2, 2);
    auto& dm = *rig.dm;
    auto& router = rig.router();

    dm.createGlobalSnapshotList (nullptr);
    SnapshotListener snapshots;
    dm.getGlobalSnapshotList()->addListener (&snapshots);

    auto* chain = rig.chains().createChain ("Vocals");
    ASSERT_NE (chain, nullptr);
    ASSERT_NE (rig.loadIntoChain (rig.gain(), *chain), nullptr);
    // The arguments are source node, destination node, source channel, destination channel, unlike
    // Wire, which puts each channel right after its node. This one joins the chain's channel 0 to
    // channel 0 of node 2, the device outputs.
    ASSERT_TRUE (router.setConnection (chain->getId(), 2, 0, 0, false));

    auto* node = dm.loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (node, nullptr);
    ASSERT_TRUE (router.setConnection (node->getId(), 2, 0, 1, false));
    // The telling wire of the three: the engine survives clearModel, so this wire can go only
    // because of where it ends, not because its source was deleted.
    ASSERT_TRUE (router.setConnection (159, 2, 0, 0, false));

    // A wire that ends elsewhere than the device outputs stays.
    auto& midi = dm.getMidiHandler();
    ASSERT_NE (midi.addInputDevice (-1, 10, "Keys", true), nullptr);
    ASSERT_NE (midi.addOutputDevice (-1, 64, "Synth", true), nullptr);
    ASSERT_TRUE (router.setConnection (10, 64, Router::midiChannel, Router::midiChannel, false));

    juce::StringArray log;
    RecordingListener listener (log, {});
    // Registered after both plug-ins are loaded, so the log holds only what clearModel causes.
    dm.addProcessorAddRemoveListener (&listener);

    // Values other than the cleared ones, so that the checks for off and id 0 below prove a reset.
    dm.getCueListManager()->setMidiShowControl (true, 5);
    const auto nodeId = juce::String (node->getId());

    dm.clearModel();

    // clearModel returns with the router still suspended.
    EXPECT_TRUE (router.isSuspended());
    EXPECT_EQ (rig.plugins().getNumPlugins(), 0);
    EXPECT_EQ (rig.chains().getNumChains(), 0);
    // The chain's members may be told as well; the stand-alone plug-in is.
    EXPECT_TRUE (log.contains ("removing:" + nodeId));

    for (auto& entry : log)
        EXPECT_TRUE (entry.startsWith ("removing:")) << entry;

    // Compares the whole set, so a leftover output wire fails just as a lost MIDI wire does.
    EXPECT_EQ (rig.allWires(), (std::set<Wire> { { 10u, Router::midiChannel, 64u, Router::midiChannel } }));
    EXPECT_EQ (snapshots.cleared, 1);

    auto* cues = dm.getCueListManager();
    EXPECT_FALSE (cues->isRunning());
    EXPECT_FALSE (cues->isTicking());
    EXPECT_FALSE (cues->isMidiShowControlOn());
    EXPECT_EQ (cues->getMidiShowControlId(), 0);

    // One map with index 0 active, the same state that construction leaves.
    EXPECT_EQ (dm.getControllerManagerObject()->getNumControllerMaps(), 1);
    EXPECT_EQ (dm.getControllerManagerObject()->getActiveMapIndex(), 0);

    // The device nodes and the audio-cue engine are no project content.
    EXPECT_NE (router.getInputNode(), nullptr);
    EXPECT_EQ (router.getProcessorForId (159), dm.getAudioCueEngine());

    // Both listeners are locals that die before the rig, so they are unregistered while the data
    // module and its snapshot list still exist.
    dm.removeProcessorAddRemoveListener (&listener);
    dm.getGlobalSnapshotList()->removeListener (&snapshots);
#else
    GTEST_SKIP() << "test plug-ins not built";
#endif
}
