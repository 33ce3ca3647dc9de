/*
 * Drives the MIDI handler against loopback ports and a real Router, and checks how devices are
 * created, numbered, removed, saved, reloaded and fed with messages. A device made by the handler
 * is both an entry in its input or output list and a graph node under the same id, so several
 * tests compare the two views. Some notices raise the counter during the call, while others wait
 * until asyncChanges() dispatches them; reading changes.count directly tells them apart. Settings
 * go to a temporary folder through XDG_CONFIG_HOME, which is set before each test and restored
 * afterwards.
 */
#include <gtest/gtest.h>

#include "engine/LoopbackMidiPortLayer.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/MidiOutputDeviceList.h"
#include "engine/Router.h"
#include "engine/SettingsFolder.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace
{
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override    { ++count; }
        int count = 0;
    };

    struct CountingListener : MidiListener
    {
        void handleIncomingMidiMessage (MidiInputDevice*, const juce::MidiMessage&) override { ++count; }
        // Atomic so that a count raised on a delivering thread can be read from the test's own
        // thread.
        std::atomic<int> count { 0 };
    };

    // A loopback port layer and a settings folder of the test's own.
    class MidiHandlerTest : public ::testing::Test
    {
    protected:
        // The fixture's members are constructed before this runs, so the router and the handler
        // already exist when the folder and the port layer are put in place.
        void SetUp() override
        {
            // Copied into a string because the setenv call below may invalidate the pointer that
            // getenv returned.
            if (auto* v = ::getenv ("XDG_CONFIG_HOME"))
                savedXdg = std::string (v);

            ::setenv ("XDG_CONFIG_HOME", config.getFile().getFullPathName().toRawUTF8(), 1);
            MidiPortLayer::install (&layer);
            handler.addChangeListener (&changes);
        }

        // The order matters. The listener is detached first, then the graph drops the device nodes
        // while the port layer is still installed, and only then is the layer taken away.
        void TearDown() override
        {
            handler.removeChangeListener (&changes);
            router.clear();
            MidiPortLayer::install (nullptr);

            // An empty optional means the variable was not set before the test, so it is removed
            // again and not left as an empty string.
            if (savedXdg)
                ::setenv ("XDG_CONFIG_HOME", savedXdg->c_str(), 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");

            // The temporary path is used as a folder, so its contents have to be deleted with it.
            config.getFile().deleteRecursively();
        }

        // Dispatches the handler's pending message, then returns the count and sets it back to 0.
        // Synchronous notices since the last reset are included, so tests also call it just to
        // start from a clean count.
        int asyncChanges()
        {
            handler.dispatchPendingMessages();
            return std::exchange (changes.count, 0);
        }

        juce::TemporaryFile config;
        std::optional<std::string> savedXdg;
        LoopbackMidiPortLayer layer;
        Router router { nullptr };
        // Built on a reference to the router, so it has to be declared after it. The counter comes
        // last and is destroyed first, which is why TearDown detaches it by hand.
        MidiHandler handler { router };
        ChangeCounter changes;
    };

    // The handler fills the tree it is given. A ValueTree is a shared handle, so the returned copy
    // refers to the same children.
    juce::ValueTree savedSetup (const MidiHandler& handler)
    {
        juce::ValueTree tree ("MidiDevices");
        handler.saveDeviceSetup (tree);
        return tree;
    }
}

TEST_F (MidiHandlerTest, WithoutPortsTheDefaultSetIsEmptyAndAnnouncedOnce)
{
    handler.createDefaultDevices();

    EXPECT_EQ (handler.getInputDeviceList().getNumDevices(), 0);
    EXPECT_EQ (handler.getOutputDeviceList().getNumDevices(), 0);
    // One notice arrives even though no device was created, so a listener also learns of an empty
    // result.
    EXPECT_EQ (asyncChanges(), 1);
}

TEST_F (MidiHandlerTest, DefaultDevicesAreOnePerPortNumberedFrom10And64)
{
    layer.setInputNames ({ "Keys", "Pads" });
    layer.setOutputNames ({ "Synth" });

    handler.createDefaultDevices();
    EXPECT_EQ (asyncChanges(), 1);

    auto& inputs = handler.getInputDeviceList();
    auto& outputs = handler.getOutputDeviceList();
    ASSERT_EQ (inputs.getNumDevices(), 2);
    ASSERT_EQ (outputs.getNumDevices(), 1);

    // Inputs and outputs are numbered separately, each counting up in port order: "Keys" gets 10,
    // "Pads" 11 and "Synth" 64.
    EXPECT_EQ (inputs.getDevice (0)->getId(), 10u);
    EXPECT_EQ (inputs.getDevice (1)->getId(), 11u);
    EXPECT_EQ (outputs.getDevice (0)->getId(), 64u);
    EXPECT_EQ (inputs.getDevice (1)->getLabel(), "Pads");
    EXPECT_EQ (outputs.getDevice (0)->getLabel(), "Synth");
    EXPECT_TRUE (outputs.getDevice (0)->isRunning());

    // graph nodes under those ids, owned by the graph
    EXPECT_EQ (router.getProcessorForId (10), inputs.getDevice (0));
    EXPECT_EQ (router.getProcessorForId (64), outputs.getDevice (0));
    EXPECT_EQ (layer.getNumOpenInputs(), 2);
}

TEST_F (MidiHandlerTest, IdsAreTheFirstFreeOfTheirDirection)
{
    handler.addInputDevice (-1, 10, "a", true);
    handler.addInputDevice (-1, 12, "b", true);

    // With 10 and 12 taken, the gap at 11 comes first. Once "c" has filled it, 10 to 12 are all in
    // use and the next search gives 13.
    EXPECT_EQ (handler.getFirstFreeInputId (10), 11);
    // An id of -1 asks the handler to pick a free one.
    EXPECT_EQ (handler.addInputDevice (-1, -1, "c", true)->getId(), 11u);
    EXPECT_EQ (handler.getFirstFreeInputId (10), 13);
    EXPECT_EQ (handler.getFirstFreeOutputId (64), 64);

    auto* fresh = handler.addNewOutputDevice();
    EXPECT_EQ (fresh->getId(), 64u);
    EXPECT_EQ (fresh->getLabel(), "New Output Device");
    EXPECT_EQ (fresh->getHardwareIndex(), -1);
    EXPECT_EQ (handler.addNewInputDevice()->getLabel(), "New Input Device");
    // Five devices were added with no dispatch in between, so their notices arrive as a single
    // one.
    EXPECT_EQ (asyncChanges(), 1);   // coalesced
}

TEST_F (MidiHandlerTest, ANewIdNeverReplacesAnotherGraphNode)
{
    // an output numbered 64 by the search must not take the place of a node already there
    router.addNode (std::make_unique<MidiOutputDevice> (-1), 64);
    EXPECT_EQ (handler.getFirstFreeOutputId (64), 65);

    // a stored id in use by a device of the other direction: the old one leaves its list too
    auto* input = handler.addInputDevice (-1, 70, "in", true);
    ASSERT_NE (input, nullptr);
    // Ids are shared by both directions in the graph. Taking 70 for an output pushes the input
    // out, and an input list that kept its entry would point at a node that is no longer there.
    handler.addOutputDevice (-1, 70, "out", true);
    EXPECT_EQ (handler.getInputDeviceList().getNumDevices(), 0);
    EXPECT_EQ (handler.getDeviceById (70)->getLabel(), "out");
}

TEST_F (MidiHandlerTest, FindsDevicesAndNamesByTheirIds)
{
    auto* input = handler.addInputDevice (-1, 10, "Keys", true);
    auto* output = handler.addOutputDevice (-1, 64, "Synth", true);
    handler.addOutputDevice (-1, 11, "Clash", true);

    EXPECT_EQ (handler.getInputDeviceById (10), input);
    EXPECT_EQ (handler.getInputDeviceById (64), nullptr);
    EXPECT_EQ (handler.getDeviceById (64), output);

    struct Case { int id; const char* name; };
    // Id 64 exists, but only as an output, so an input lookup reports it as not found, just like
    // the unused 5. The values -1 and 0 have texts of their own.
    for (auto c : { Case { -1, "Not Connected" }, Case { 0, "No Device Selected" },
                    Case { 5, "Device Not Found" }, Case { 10, "Keys" }, Case { 64, "Device Not Found" } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (handler.getInputDeviceName (c.id), c.name);
    }
}

TEST_F (MidiHandlerTest, RemovalClosesThePortTakesTheNodeOutAndTellsAtOnce)
{
    layer.addPort ("Keys");
    // With no id and no label given, the input takes id 10, and the output below takes 64. Both
    // sit on port 0, since addPort offers "Keys" in both directions.
    auto* input = handler.addInputDevice (0, -1, {}, true);
    handler.addOutputDevice (0, -1, {}, true);
    // Throws away the notices of the two additions, so the counts below come from removals alone.
    asyncChanges();
    ASSERT_EQ (layer.getNumOpenInputs(), 1);

    // None of these three calls names a device, so nothing is removed and no notice goes out.
    handler.removeInputDevice (5);
    handler.removeInputDevice (nullptr);
    handler.removeOutputDevice (-1);
    EXPECT_EQ (changes.count, 0);

    handler.removeInputDevice (input);
    EXPECT_EQ (changes.count, 1);   // synchronous
    EXPECT_EQ (layer.getNumOpenInputs(), 0);
    EXPECT_FALSE (router.hasNode (10));
    EXPECT_EQ (handler.getInputDeviceList().getNumDevices(), 0);

    // Raises the count from 1 to 2, again during the call and without a dispatch.
    handler.removeAllOutputDevices();
    EXPECT_EQ (changes.count, 2);
    EXPECT_FALSE (router.hasNode (64));
}

TEST_F (MidiHandlerTest, TheDeviceSetTreeHoldsEveryFieldInOrder)
{
    layer.addPort ("Keys");
    layer.addPort ("Synth");
    // Created before the input because setThruDevice needs a pointer to it. The saved tree still
    // lists the inputs first.
    auto* output = handler.addOutputDevice (1, 64, "Lead", false);
    // The empty label is replaced by the port's name, which is why UserLabel is expected to be
    // "Keys" further down.
    auto* input = handler.addInputDevice (0, 10, {}, true);
    input->setThruDevice (output, false);
    handler.addInputDevice (-1, 11, "Spare", true);

    const auto tree = savedSetup (handler);
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "MidiInputDevices");
    EXPECT_EQ (tree.getChild (1).getType().toString(), "MidiOutputDevices");

    const auto in = tree.getChild (0).getChild (0);
    EXPECT_EQ (in.getType().toString(), "InputDevice");
    const char* inputProps[] = { "ID", "HWname", "HWindex", "UserLabel", "ThruDeviceId", "ThruDeviceName", "Enabled" };
    ASSERT_EQ (in.getNumProperties(), 7);
    // Names are compared by position, so a reordered property fails here even when all seven are
    // present.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (in.getPropertyName (i).toString(), inputProps[i]);

    // The types are part of the format: the id is held as a 64-bit integer, the port index as a
    // plain int and the flag as a bool.
    EXPECT_TRUE (in["ID"].isInt64());
    EXPECT_EQ ((juce::int64) in["ID"], 10);
    EXPECT_EQ (in["HWname"].toString(), "Keys");
    EXPECT_TRUE (in["HWindex"].isInt());
    EXPECT_EQ ((int) in["HWindex"], 0);
    EXPECT_EQ (in["UserLabel"].toString(), "Keys");
    EXPECT_EQ ((int) in["ThruDeviceId"], 64);
    EXPECT_EQ (in["ThruDeviceName"].toString(), "Lead");
    EXPECT_TRUE (in["Enabled"].isBool());

    // A device with no port and no thru stores the display texts for those states and not empty
    // strings.
    const auto spare = tree.getChild (0).getChild (1);
    EXPECT_EQ (spare["HWname"].toString(), "No Device");
    EXPECT_EQ (spare["ThruDeviceName"].toString(), "Not Connected");

    const auto out = tree.getChild (1).getChild (0);
    EXPECT_EQ (out.getType().toString(), "OutputDevice");
    const char* outputProps[] = { "ID", "HWname", "HWindex", "UserLabel", "Enabled" };
    ASSERT_EQ (out.getNumProperties(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (out.getPropertyName (i).toString(), outputProps[i]);
    EXPECT_EQ (out["HWname"].toString(), "Synth");
    EXPECT_FALSE ((bool) out["Enabled"]);
}

TEST_F (MidiHandlerTest, LoadingFindsStoredPortsByName)
{
    layer.setInputNames ({ "A", "B", "C", "Keys" });
    layer.setOutputNames ({ "Synth" });
    // "Keys" is at index 3 here, and the tree stores both that index and the name. After the move,
    // index 3 no longer exists, so only a search by name can arrive at 1.
    handler.addInputDevice (3, 10, "Stage", true);
    handler.addOutputDevice (0, 64, {}, true);
    const auto tree = savedSetup (handler);

    // the port moved to index 1
    layer.setInputNames ({ "X", "Keys" });
    // Passing true makes the load announce itself. The later loads in this test pass false.
    handler.loadDeviceSetup (tree, true);
    EXPECT_EQ (changes.count, 3);   // two removals and the load, all synchronous
    auto* input = handler.getInputDeviceById (10);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getHardwareIndex(), 1);
    EXPECT_EQ (input->getPortName(), "Keys");
    EXPECT_EQ (input->getLabel(), "Stage");

    // and is gone: the node stays with its id and label, and remembers the port's name
    layer.setInputNames ({ "X" });
    layer.setOutputNames ({});
    handler.loadDeviceSetup (tree, false);
    input = handler.getInputDeviceById (10);
    ASSERT_NE (input, nullptr);
    // -2 marks a stored port that cannot be found at present, while -1 means that no port was
    // chosen.
    EXPECT_EQ (input->getHardwareIndex(), -2);
    EXPECT_EQ (input->getPortName(), "No Device");
    EXPECT_EQ (handler.getOutputDeviceList().getDevice (0)->getHardwareIndex(), -2);

    // Saving while the port is absent writes the remembered name, although getPortName() shows "No
    // Device". Otherwise one load and save without the hardware would lose the assignment.
    const auto again = savedSetup (handler);
    EXPECT_EQ (again.getChild (0).getChild (0)["HWname"].toString(), "Keys");
    EXPECT_EQ (again.getChild (1).getChild (0)["HWname"].toString(), "Synth");

    layer.setInputNames ({ "Keys" });
    layer.setOutputNames ({ "Synth" });
    // The port is back under the same name, so the index goes from -2 to 0 and the output runs
    // again.
    handler.loadDeviceSetup (again, false);
    EXPECT_EQ (handler.getInputDeviceById (10)->getHardwareIndex(), 0);
    EXPECT_TRUE (handler.getOutputDeviceList().getDevice (0)->isRunning());
}

TEST_F (MidiHandlerTest, LoadingConnectsThruOrMarksItMissing)
{
    // Input 10 names output 64, which is listed after it. The thru can only be connected once the
    // outputs have been loaded as well.
    auto tree = juce::ValueTree::fromXml (R"(
        <MidiDevices>
          <MidiInputDevices>
            <InputDevice ID="10" HWname="No Device" HWindex="-1" UserLabel="In" ThruDeviceId="64" Enabled="1"/>
            <InputDevice ID="11" HWname="No Device" HWindex="-1" UserLabel="In2" ThruDeviceId="-1" Enabled="0"/>
          </MidiInputDevices>
          <MidiOutputDevices>
            <OutputDevice ID="64" HWname="No Device" HWindex="-1" UserLabel="Out" Enabled="1"/>
          </MidiOutputDevices>
        </MidiDevices>)");

    handler.loadDeviceSetup (tree, false);
    // The direct read rules out a synchronous notice, and the dispatch on the next line rules out
    // a pending one.
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (asyncChanges(), 0);

    auto* input = handler.getInputDeviceById (10);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getThruDeviceId(), 64);
    EXPECT_EQ (input->getThruDevice(), handler.getOutputDeviceList().getDevice (0));
    EXPECT_EQ (input->getThruName(), "Out");
    EXPECT_FALSE (handler.getInputDeviceById (11)->isEnabled());
    EXPECT_EQ (handler.getInputDeviceById (11)->getThruName(), "Not Connected");

    // without output 64 the thru is missing; a tree without outputs leaves them alone
    tree.removeChild (tree.getChildWithName ("MidiOutputDevices"), nullptr);
    // The tree no longer lists outputs, so loading would leave existing ones in place. They are
    // removed by hand to make thru 64 point at nothing.
    handler.removeAllOutputDevices();
    handler.loadDeviceSetup (tree, false);
    // -2 stands for a thru that was stored but not found, unlike the -1 of input 11, which never
    // had one.
    EXPECT_EQ (handler.getInputDeviceById (10)->getThruDeviceId(), -2);
    EXPECT_EQ (handler.getInputDeviceById (10)->getThruName(), "Device Missing");

    handler.addOutputDevice (-1, 64, "Kept", true);
    tree.removeChild (tree.getChildWithName ("MidiInputDevices"), nullptr);
    // Both child lists are gone from the tree by now, so this load touches neither side: the two
    // inputs and the output "Kept" remain.
    handler.loadDeviceSetup (tree, false);
    EXPECT_EQ (handler.getInputDeviceList().getNumDevices(), 2);
    EXPECT_EQ (handler.getOutputDeviceList().getNumDevices(), 1);
}

TEST_F (MidiHandlerTest, IdsRoundTripAs64BitValues)
{
    handler.addInputDevice (-1, 10, "a", true);
    const auto tree = savedSetup (handler);
    EXPECT_TRUE (tree.getChild (0).getChild (0)["ID"].isInt64());

    // Clears the list first, so the device found after loading can only have come from the tree.
    handler.removeAllInputDevices();
    handler.loadDeviceSetup (tree, false);
    EXPECT_EQ (handler.getInputDeviceList().getDevice (0)->getId(), 10u);
}

TEST_F (MidiHandlerTest, OddStoredSetsLoadWithoutHarm)
{
    // duplicate ids, missing properties, a foreign child and a hostile port name
    auto tree = juce::ValueTree::fromXml (R"(
        <MidiDevices>
          <MidiOutputDevices>
            <OutputDevice ID="64"/>
            <OutputDevice ID="64" HWindex="0" HWname="../../etc"/>
            <Something/>
          </MidiOutputDevices>
          <MidiInputDevices>
            <InputDevice ID="64" ThruDeviceId="9999"/>
            <InputDevice ID="10" HWindex="banana"/>
            <InputDevice ID="10"/>
          </MidiInputDevices>
        </MidiDevices>)");

    handler.loadDeviceSetup (tree, true);

    // every listed device is a live graph node under its id. The second output 64
    // replaced the first, the foreign child gave an output of a free id (never 0, which
    // means "no device"), and the input 64 then replaced output 64.
    ASSERT_EQ (handler.getOutputDeviceList().getNumDevices(), 1);
    // The foreign child was read while 64 was still taken and so received 65. That is why it
    // outlives the arrival of input 64.
    EXPECT_EQ (handler.getOutputDeviceList().getDevice (0)->getId(), 65u);
    // Three inputs are stored, but the second one with id 10 takes the place of the first, which
    // leaves 64 and 10.
    EXPECT_EQ (handler.getInputDeviceList().getNumDevices(), 2);
    EXPECT_EQ (handler.getDeviceById (0), nullptr);
    // The stored thru id 9999 matches no output. The device itself still loads, with its thru
    // marked as missing.
    EXPECT_EQ (handler.getInputDeviceById (64)->getThruName(), "Device Missing");

    // Each list entry has to be the very object the graph holds under that id. A replaced node
    // that stayed in its list would show up here as a different pointer.
    for (int i = 0; i < handler.getInputDeviceList().getNumDevices(); ++i)
    {
        auto* d = handler.getInputDeviceList().getDevice (i);
        EXPECT_EQ (router.getProcessorForId (d->getId()), d);
    }

    for (int i = 0; i < handler.getOutputDeviceList().getNumDevices(); ++i)
    {
        auto* d = handler.getOutputDeviceList().getDevice (i);
        EXPECT_EQ (router.getProcessorForId (d->getId()), d);
    }

    handler.removeAllInputDevices();
    handler.removeAllOutputDevices();
}

TEST_F (MidiHandlerTest, TheDefaultFileRoundTrips)
{
    layer.addPort ("Keys");
    handler.addInputDevice (0, 10, "My keys", false);
    handler.addOutputDevice (-1, 64, "Nowhere", true);
    handler.saveDefaultDeviceSetup();

    const auto file = getSettingsFile ("DefaultMidiDeviceSetup.xml");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    // Pins the XML declaration together with its CRLF line ending, so a change to the written
    // format is noticed.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("<MidiDeviceSetup>"));

    handler.removeAllInputDevices();
    handler.removeAllOutputDevices();
    // The two removals above raised the count during their calls. It is set back so that the check
    // after the load sees the load alone.
    changes.count = 0;

    ASSERT_TRUE (handler.loadDefaultDeviceSetup());
    EXPECT_EQ (changes.count, 0);   // read without notice
    auto* input = handler.getInputDeviceById (10);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getLabel(), "My keys");
    EXPECT_FALSE (input->isEnabled());
    EXPECT_EQ (input->getPortName(), "Keys");
    EXPECT_EQ (handler.getDeviceById (64)->getLabel(), "Nowhere");
}

TEST_F (MidiHandlerTest, ResetUsesTheDefaultFileOrElseOneDevicePerPort)
{
    layer.setInputNames ({ "Keys" });
    layer.setOutputNames ({ "Synth", "Lights" });
    // Id 20 lies outside the default numbering from 10, so its absence after the reset shows that
    // the old set was dropped and not merged.
    handler.addInputDevice (-1, 20, "old", true);

    // no file: the system's ports
    handler.resetToDefaultDevices();
    EXPECT_EQ (handler.getInputDeviceList().getNumDevices(), 1);
    EXPECT_EQ (handler.getOutputDeviceList().getNumDevices(), 2);
    EXPECT_EQ (handler.getDeviceById (65)->getLabel(), "Lights");
    EXPECT_EQ (handler.getInputDeviceById (20), nullptr);

    // a file: what it holds
    handler.removeAllOutputDevices();
    handler.saveDefaultDeviceSetup();
    changes.count = 0;
    handler.resetToDefaultDevices();
    EXPECT_GE (changes.count, 1);
    EXPECT_EQ (handler.getInputDeviceList().getNumDevices(), 1);
    EXPECT_EQ (handler.getOutputDeviceList().getNumDevices(), 0);

    // a file that is no XML counts as none
    getSettingsFile ("DefaultMidiDeviceSetup.xml").replaceWithText ("\x01\x02 not xml <<<");
    // A failed load returns false, and the reset then falls back to the ports, which brings both
    // outputs back.
    EXPECT_FALSE (handler.loadDefaultDeviceSetup());
    handler.resetToDefaultDevices();
    EXPECT_EQ (handler.getOutputDeviceList().getNumDevices(), 2);
}

TEST_F (MidiHandlerTest, TheLearnerIsAttachedToEveryInputUntilItLearns)
{
    layer.addPort ("Keys");
    auto* a = handler.addInputDevice (0, -1, {}, true);
    auto* b = handler.addInputDevice (-1, -1, "b", true);

    handler.connectLearnerToInputs();
    // Connecting a second time must do no harm: the single disconnect below still has to detach
    // the learner completely.
    handler.connectLearnerToInputs();
    EXPECT_TRUE (a->hasMidiListener (&handler.getLearner()));
    EXPECT_TRUE (b->hasMidiListener (&handler.getLearner()));

    handler.disconnectLearnerFromInputs();
    EXPECT_FALSE (a->hasMidiListener (&handler.getLearner()));

    // the learner's broadcast after a learn detaches it
    handler.connectLearnerToInputs();
    // The broadcast is sent by hand in place of a real learn. It is queued, so the handler does
    // not react until the dispatch on the next line.
    handler.getLearner().sendChangeMessage();
    handler.getLearner().dispatchPendingMessages();
    EXPECT_FALSE (a->hasMidiListener (&handler.getLearner()));
    EXPECT_FALSE (b->hasMidiListener (&handler.getLearner()));
}

TEST_F (MidiHandlerTest, EditsOnTheSetupListsAreAnnounced)
{
    handler.addInputDevice (-1, -1, "a", true);
    handler.addOutputDevice (-1, -1, "b", true);
    asyncChanges();

    handler.getInputDeviceList().toggleEnabled (0);
    // Two messages are chained. The list's own has to be dispatched first so that the handler
    // hears of the edit, and only then does asyncChanges() find the handler's notice.
    handler.getInputDeviceList().dispatchPendingMessages();
    EXPECT_EQ (asyncChanges(), 1);

    handler.getOutputDeviceList().setDeviceLabel (0, "renamed");
    handler.getOutputDeviceList().dispatchPendingMessages();
    EXPECT_EQ (asyncChanges(), 1);
}

TEST_F (MidiHandlerTest, LoadedInputsDeliverToListenersAndThruEndToEnd)
{
    layer.addPort ("Keys");
    layer.addPort ("Synth");
    // Both ports exist in both directions, so this makes inputs 10 and 11 and outputs 64 and 65,
    // with "Synth" on 11 and 65.
    handler.createDefaultDevices();
    auto* keys = handler.getInputDeviceById (10);
    auto* synthOut = handler.getOutputDeviceList().findById (65);
    ASSERT_NE (keys, nullptr);
    ASSERT_NE (synthOut, nullptr);
    keys->setThruDevice (synthOut, false);

    CountingListener listener, far;
    keys->addMidiListener (&listener);
    auto* synthIn = handler.getInputDeviceById (11);
    synthIn->addMidiListener (&far);

    // The note reaches input 10 and its listener, goes by thru to output 65, and comes back
    // through the loopback on input 11, where the second listener counts it.
    layer.inject ("Keys", juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
    ASSERT_TRUE (layer.waitUntilDelivered (5000));   // thru re-enters the loop and is delivered too
    EXPECT_EQ (listener.count.load(), 1);
    EXPECT_EQ (far.count.load(), 1);

    // The listeners are locals, while the devices live on until TearDown, so they are detached
    // before they go out of scope.
    keys->removeMidiListener (&listener);
    synthIn->removeMidiListener (&far);
}

TEST_F (MidiHandlerTest, MidiFlowsFromAnInputNodeThroughTheGraphToAnOutputNode)
{
    layer.addPort ("Keys");
    layer.addPort ("Synth");
    handler.createDefaultDevices();

    // the far end of the output port "Synth"
    struct Far : juce::MidiInputCallback
    {
        // Only note-ons are counted, but every message raises the signal, so a waiter has to look
        // at the count again after waking.
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            if (m.isNoteOn())
                ++notes;
            arrived.signal();
        }

        std::atomic<int> notes { 0 };
        juce::WaitableEvent arrived;
    } far;

    auto farPort = layer.openInput (1, far);
    farPort->start();

    router.setPlayConfigDetails (2, 2, 44100.0, 4096);
    router.prepareToPlay (44100.0, 4096);
    // Carries MIDI from input 10 to output 65 through the graph. No thru is set in this test, so
    // this connection is the note's only way to "Synth".
    ASSERT_TRUE (router.addConnection (10, Router::midiChannel, 65, Router::midiChannel));
    router.startWorkerThreads();

    // Injected and delivered before the block is processed, so the note is already waiting at the
    // input node when the graph runs.
    layer.inject ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    ASSERT_TRUE (layer.waitUntilDelivered (5000));

    juce::AudioBuffer<float> audio (2, 4096);
    // Left empty, so a note arriving at the far end cannot have come from the block's own MIDI.
    juce::MidiBuffer midi;
    router.processBlock (audio, midi);

    // Waits at most 100 times 50 ms, about 5 seconds, and stops as soon as a note is counted. One
    // wait would not do, since the signal can be raised by a message that is not a note-on.
    for (int i = 0; i < 100 && far.notes.load() == 0; ++i)
        far.arrived.wait (50);

    EXPECT_EQ (far.notes.load(), 1);
    // The port was opened with a reference to far, so it is closed while that object still exists.
    farPort.reset();
    router.stopWorkerThreads();
    router.releaseResources();
}

TEST_F (MidiHandlerTest, AStoredIdThatAnotherNodeHoldsGetsAFreshOne)
{
    // the audio input node, the audio-cue engine and a plug-in stand-in
    for (auto id : { 1u, 159u, 300u })
        router.addNode (std::make_unique<MidiOutputDevice> (-1), id);

    // Remembers which object sits under each id, so the check after the load can tell an untouched
    // node from a replacement under the same number.
    std::map<juce::uint32, juce::AudioProcessor*> before;

    for (auto id : { 1u, 159u, 300u })
        before[id] = router.getProcessorForId (id);

    // Stored ids 1, 159 and 300 clash with the nodes added above, and 12 is free. The thru of the
    // first input names 159, an id its output will not be able to keep.
    auto tree = juce::ValueTree::fromXml (R"(
        <MidiDevices>
          <MidiInputDevices>
            <InputDevice ID="1" HWname="No Device" HWindex="-1" UserLabel="In" ThruDeviceId="159" Enabled="1"/>
            <InputDevice ID="12" HWname="No Device" HWindex="-1" UserLabel="In2" ThruDeviceId="-1" Enabled="1"/>
          </MidiInputDevices>
          <MidiOutputDevices>
            <OutputDevice ID="159" HWname="No Device" HWindex="-1" UserLabel="Out" Enabled="1"/>
            <OutputDevice ID="300" HWname="No Device" HWindex="-1" UserLabel="Out2" Enabled="1"/>
          </MidiOutputDevices>
        </MidiDevices>)");

    handler.loadDeviceSetup (tree, false);

    for (auto id : { 1u, 159u, 300u })
    {
        SCOPED_TRACE ((int) id);
        EXPECT_EQ (router.getProcessorForId (id), before[id]);
        // The handler must not take these nodes for its own devices, even though the stored set
        // used their ids.
        EXPECT_EQ (handler.getDeviceById ((int) id), nullptr);
    }

    ASSERT_EQ (handler.getInputDeviceList().getNumDevices(), 2);
    ASSERT_EQ (handler.getOutputDeviceList().getNumDevices(), 2);

    auto* in = handler.getInputDeviceList().getDevice (0);
    auto* out = handler.getOutputDeviceList().getDevice (0);
    EXPECT_EQ (in->getLabel(), "In");
    // The new number itself is left open. It only has to differ from 1 and lead to a node in the
    // graph.
    EXPECT_NE (in->getId(), 1u);
    EXPECT_TRUE (router.hasNode (in->getId()));
    EXPECT_EQ (handler.getInputDeviceById (12)->getLabel(), "In2");   // a free stored id is kept

    // the thru follows the output to its new id
    EXPECT_EQ (out->getLabel(), "Out");
    // The stored thru id 159 still belongs to the other node, so looking it up unchanged would
    // miss the output. It has to be translated to the id that "Out" received during this load.
    EXPECT_EQ (in->getThruDevice(), out);
    EXPECT_EQ (in->getThruDeviceId(), (int) out->getId());
}
