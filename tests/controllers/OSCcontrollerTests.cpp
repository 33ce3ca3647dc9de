// The OSC controller on real UDP sockets on 127.0.0.1: controls moved by pattern,
// global snapshots recalled by index and name, cues fired, commands run, learning,
// feedback and snapshot names seen by liblo's oscdump only while the sender is
// connected, the receiver's interface and sender list, port checks, bundle limits,
// its tree and files, and a flood of datagrams with garbage among them.

#include <gtest/gtest.h>

#include "OSCTestRig.h"
#include "common/ScopedSetting.h"
#include "controllers/OSCPacketReader.h"
#include "cues/CueListManager.h"
#include "engine/Identifiers.h"

#include <thread>

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ControllerTestRig;
using namespace OSCTestRig;
using QvProjectTestRig::pumpUntil;

namespace
{
    class OSCcontrollerTest : public QvProjectTestRig::ProjectTest {};

    struct OscRig : Rig
    {
        OscRig()
        {
            // snapshots() dereferences the list unchecked, so it has to exist as soon as the rig
            // does.
            dm->createGlobalSnapshotList (nullptr);
        }

        // The manager owns the controller, so the reference is good only until the manager removes
        // it or loads another project. Without a command manager the controller is made with null,
        // which is enough for the tests that send no commands.
        OSCcontroller& addOsc (juce::ApplicationCommandManager* commands = nullptr)
        {
            auto* c = manager().addController (std::make_unique<OSCcontroller> (manager(), commands));
            return *static_cast<OSCcontroller*> (c);
        }

        // The address passes through setAddress, so what is stored is the normalised form, which
        // may differ from the text given.
        OSCcontrol& addControl (OSCcontroller& c, const juce::String& address, int style = QvControl::fader)
        {
            auto* control = static_cast<OSCcontrol*> (c.createControl (style));
            control->setAddress (address);
            return *control;
        }

        GlobalSnapshotList& snapshots() const   { return *dm->getGlobalSnapshotList(); }
        CueListManager& cues() const            { return *dm->getCueListManager(); }
    };

    juce::OSCMessage message (const juce::String& address)
    {
        return juce::OSCMessage (juce::OSCAddressPattern (address));
    }

    // The C++ type of each argument decides its OSC type, hence the casts to int32 and String in
    // the tables below. A call without arguments takes the plain overload above, since a
    // non-template wins over a template with an empty pack.
    template <typename... Args>
    juce::OSCMessage message (const juce::String& address, Args&&... args)
    {
        return juce::OSCMessage (juce::OSCAddressPattern (address), std::forward<Args> (args)...);
    }

    // Gives the raw bytes of one message as they go over the wire, so that tests can damage them
    // or send them from a chosen address. If nothing can be read the block is empty, which the
    // callers check where they need it.
    juce::MemoryBlock bytesOf (const juce::OSCMessage& m)
    {
        // What JUCE's own sender writes, caught on a socket of ours.
        juce::DatagramSocket catcher (false);
        // Port 0 lets the system pick a free port, which getBoundPort then tells the sender.
        catcher.bindToPort (0, "127.0.0.1");
        juce::OSCSender sender;
        sender.connect ("127.0.0.1", catcher.getBoundPort());
        sender.send (m);
        juce::HeapBlock<char> buffer (65536);
        // Waits two seconds at most, so a lost datagram ends in an empty block and not in a
        // hanging test.
        catcher.waitUntilReady (true, 2000);
        const auto n = catcher.read (buffer.getData(), 65536, false);
        // read gives -1 on failure. Raising that to 0 avoids a huge size after the cast to size_t.
        return juce::MemoryBlock (buffer.getData(), (size_t) juce::jmax (0, n));
    }
}

//==============================================================================
TEST_F (OSCcontrollerTest, AddressesAreStoredPlainAndMatchedByPattern)
{
    OscRig rig;
    auto& osc = rig.addOsc();
    auto& control = rig.addControl (osc, "/Corvane/fader1");
    EXPECT_EQ (osc.getTypeName(), "OSC Controller");
    EXPECT_EQ (osc.getShortTypeName(), "OSC");
    // A control that has not been given an address starts with "/Corvane".
    EXPECT_EQ (static_cast<OSCcontrol*> (osc.createControl (QvControl::knob))->getAddress(), "/Corvane");

    struct { const char* typed; const char* stored; } setCases[] =
    {
        { "Corvane/knob*/",     "/Corvane/knob" },
        { "/Mixer/Fader1///",   "/Mixer/Fader1" },
        { "/a/[b]{c}?",         "/a/bc" },
        { "",                   "/Corvane" },
        { "/",                  "/Corvane" },
        { "/two words",         "/Corvane" },
        { "/hash#",             "/Corvane" },
        { "/a//b",              "/Corvane" },
    };

    auto& scratch = rig.addControl (osc, "/x");

    for (auto& c : setCases)
    {
        scratch.setAddress (c.typed);
        EXPECT_EQ (scratch.getAddress(), c.stored) << c.typed;
    }

    // The pattern has to cover the whole address: "/Corvane" alone does not reach the controls
    // below it, and an extra part matches nothing. Case counts, so "Fader1" does not move
    // "fader1".
    struct { const char* pattern; bool moves; } matchCases[] =
    {
        { "/Corvane/fader1",    true },
        { "/Corvane/fader*",    true },
        { "/*/fader1",          true },
        { "/Corvane/fader[0-9]", true },
        { "/{Other,Corvane}/fader1", true },
        { "/Corvane/fader1/x",  false },
        { "/Corvane/Fader1",    false },
        { "/Corvane",           false },
    };

    for (auto& c : matchCases)
        EXPECT_EQ (control.matches (juce::OSCAddressPattern (c.pattern)), c.moves) << c.pattern;

    // Loading is stricter than typing: a stored address without its slash becomes "/error" where a
    // typed one would get the slash added, and so does a missing one. Pattern characters and
    // trailing slashes are removed in both.
    struct { juce::var stored; const char* loaded; } loadCases[] =
    {
        { juce::var(),          "/error" },
        { "/Stored/one",        "/Stored/one" },
        { "no slash",           "/error" },
        { "/wild/card*",        "/wild/card" },
        { "/trailing/",         "/trailing" },
    };

    for (auto& c : loadCases)
    {
        juce::ValueTree t (IDs::HardwareControl);

        // A void entry stands for a tree without the property, which is a different case from one
        // that holds an empty value.
        if (! c.stored.isVoid())
            t.setProperty (IDs::OSCAddressPatern, c.stored, nullptr);

        scratch.loadFromTree (t);
        EXPECT_EQ (scratch.getAddress(), c.loaded) << c.stored.toString();
    }
}

TEST_F (OSCcontrollerTest, ValuesComeFromOneFloatIntOrLeadingIntegerOfAString)
{
    // A value needs exactly one argument. Strings count by their leading integer, so "42abc" gives
    // 42 but "0.5" gives 0. NaN gives 0 as well and does not reach a control, and a blob or a
    // second argument also gives 0.
    struct { juce::OSCMessage m; float value; } cases[] =
    {
        { message ("/v", 0.25f),                       0.25f },
        { message ("/v", (juce::int32) 0),             0.0f },
        { message ("/v", (juce::int32) 127),           127.0f },
        { message ("/v", juce::String ("0.5")),        0.0f },
        { message ("/v", juce::String ("42abc")),      42.0f },
        { message ("/v", juce::String ("abc")),        0.0f },
        { message ("/v"),                              0.0f },
        { message ("/v", 0.5f, 0.7f),                  0.0f },
        { message ("/v", std::numeric_limits<float>::quiet_NaN()), 0.0f },
        { message ("/v", juce::MemoryBlock (4)),       0.0f },
    };

    for (auto& c : cases)
        EXPECT_EQ (OSCcontroller::valueOf (c.m), c.value);

    // The control's default input clamp makes 127 a full 1.0.
    OscRig rig;
    auto& osc = rig.addOsc();
    auto& control = rig.addControl (osc, "/Corvane/fader1");
    // Called directly, the handler finishes before it returns, so the value can be checked without
    // a socket or a wait.
    osc.oscMessageReceived (message ("/Corvane/fader1", (juce::int32) 127));
    EXPECT_FLOAT_EQ (control.getValue(), 1.0f);
}

TEST_F (OSCcontrollerTest, ControlsMoveOnRealDatagramsFromJuceAndFromOscsend)
{
    OscRig rig;
    auto& osc = rig.addOsc();
    auto& fader = rig.addControl (osc, "/Corvane/fader1");
    auto& other = rig.addControl (osc, "/Corvane/fader2");
    const auto port = listenOnFreePort (osc);
    ASSERT_NE (port, 0);
    EXPECT_EQ (osc.getListenAddress(), "127.0.0.1");

    // 0.5 and 0.75 are exact in binary, so the comparisons hold even for a value that oscsend
    // parsed from text.
    ASSERT_TRUE (send (port, message ("/Corvane/fader1", 0.5f)));
    ASSERT_TRUE (pumpUntil ([&] { return fader.getValue() == 0.5f; }));
    EXPECT_EQ (other.getValue(), 0.0f);

    ASSERT_TRUE (oscsend (port, "/*/fader?", "f", { "0.75" }));
    // One message with wildcards has to move both controls, so the wait ends only when both have
    // the value.
    ASSERT_TRUE (pumpUntil ([&] { return fader.getValue() == 0.75f && other.getValue() == 0.75f; }));

    ASSERT_TRUE (oscsend (port, "/Corvane/fader2", "i", { "0" }));
    ASSERT_TRUE (pumpUntil ([&] { return other.getValue() == 0.0f; }));
    // The last message named only the second fader, so the first keeps what the pattern gave it.
    EXPECT_EQ (fader.getValue(), 0.75f);
}

TEST_F (OSCcontrollerTest, GlobalSnapshotsAreRecalledByIntFloatAndName)
{
    OscRig rig;
    auto& list = rig.snapshots();

    // "Verse" is there twice, at 1 and 3, to show that a recall by name takes the first one.
    for (auto* name : { "Intro", "Verse", "Chorus", "Verse" })
        list.createSnapshot (name);

    auto& osc = rig.addOsc();
    // Only the last check needs the socket. The table calls the handler directly.
    const auto port = listenOnFreePort (osc);
    ASSERT_NE (port, 0);

    // The expected -1 means that no snapshot became active. With four snapshots the valid indexes
    // are 0 to 3, so -1 and 4 recall nothing, and neither does 1e30, which no int can hold. Floats
    // are rounded, so 1.5 gives 2. Names must match in case, and two arguments are refused.
    struct { juce::OSCMessage m; int expected; } cases[] =
    {
        { message ("/Corvane/GlobalSnapshots/Recall", (juce::int32) 0),    0 },
        { message ("/x/GlobalSnapshots/Recall", 1.5f),                     2 },
        { message ("/GlobalSnapshots/Recall", 0.5f),                       0 },    // half to even
        { message ("/GlobalSnapshots/Recall", 2.5f),                       2 },
        { message ("/GlobalSnapshots/Recall", juce::String ("Verse")),     1 },
        { message ("/GlobalSnapshots/Recall", (juce::int32) -1),           -1 },
        { message ("/GlobalSnapshots/Recall", (juce::int32) 4),            -1 },
        { message ("/GlobalSnapshots/Recall", 1e30f),                      -1 },
        { message ("/GlobalSnapshots/Recall", juce::String ("verse")),     -1 },
        { message ("/GlobalSnapshots/Recall", (juce::int32) 1, (juce::int32) 2), -1 },
        { message ("/GlobalSnapshots/Recall"),                             -1 },
        { message ("/GlobalSnapshots/Recall/Cue/Recall", (juce::int32) 3), 3 },   // a snapshot recall only
    };

    for (auto& c : cases)
    {
        // Cleared before each message, or a snapshot left active by the case before would look
        // like a recall.
        list.clearActiveSnapshot();
        osc.oscMessageReceived (c.m);
        EXPECT_EQ (list.indexOf (list.getActiveSnapshot()), c.expected) << c.m.getAddressPattern().toString();
    }

    // And over the wire, from liblo.
    list.clearActiveSnapshot();
    ASSERT_TRUE (oscsend (port, "/Corvane/GlobalSnapshots/Recall", "s", { "Chorus" }));
    ASSERT_TRUE (pumpUntil ([&] { return list.getActiveSnapshot() == list.getSnapshot (2); }));
}

namespace
{
    /** A plain cue that counts its firings. */
    struct CountingCue : Cue
    {
        // Counts the call and then passes it on, so the cue still does what a plain cue does when
        // it is fired.
        void prepareToFire (DataModule* d) override     { ++timesFired; Cue::prepareToFire (d); }
        int timesFired = 0;
    };
}

TEST_F (OSCcontrollerTest, CuesAreFiredByListAndNumberWithoutAdvancing)
{
    OscRig rig;
    auto& cues = rig.cues();

    // Each list holds a group "1" with cue "1.5" inside it, followed by "2" and "7". The nested
    // cue shows that numbers are also found below the top level, and equal numbers in both lists
    // show which list was chosen.
    auto makeList = [&] (const char* number)
    {
        auto* list = cues.addNewCueList();
        list->setListNumber (number);
        auto group = std::make_unique<CueGroup>();
        group->setNumber ("1");
        auto inner = std::make_unique<CountingCue>();
        inner->setNumber ("1.5");
        group->addSubCue (std::move (inner), -1, false);
        list->addSubCue (std::move (group), -1, false);

        for (auto* n : { "2", "7" })
        {
            auto cue = std::make_unique<CountingCue>();
            cue->setNumber (n);
            list->addSubCue (std::move (cue), -1, false);
        }

        return list;
    };

    auto* armed = makeList ("1");
    auto* second = makeList ("2");
    // The first list added is the armed one without any further call, and the cases below depend
    // on that.
    ASSERT_EQ (cues.getArmedCueList(), armed);
    // A next cue that is not the first gives the last check something to compare: firing by number
    // must leave it alone.
    armed->setNextCue (armed->findCueByNumber ("2"));

    auto& osc = rig.addOsc();

    // With two arguments the first names the list, as an int or a string, and the second the cue.
    // With one argument the cue is looked up in the armed list. A float is not taken as a cue
    // number: 7.0 alone fires nothing, and neither does 2 with 1.5, though list 2 has a cue "1.5".
    struct { juce::OSCMessage m; CueList* list; const char* cue; } cases[] =
    {
        { message ("/x/Cue/Recall", (juce::int32) 2, juce::String ("1.5")),   second, "1.5" },
        { message ("/Cue/Recall", (juce::int32) 9, juce::String ("1.5")),     armed,  "1.5" },   // no list 9: the armed one
        { message ("/Cue/Recall", 2.0f, (juce::int32) 7),                     armed,  "7" },     // a float names no list
        { message ("/Cue/Recall", (juce::int32) 7),                           armed,  "7" },
        { message ("/Cue/Recall", juce::String ("2"), juce::String ("2")),    second, "2" },
        { message ("/Cue/Recall", 7.0f),                                      nullptr, nullptr },
        { message ("/Cue/Recall", (juce::int32) 2, 1.5f),                     nullptr, nullptr },
        { message ("/Cue/Recall", (juce::int32) 99),                          nullptr, nullptr },
        { message ("/Cue/Recall"),                                            nullptr, nullptr },
        { message ("/Cue/Recall", (juce::int32) 1, (juce::int32) 2, (juce::int32) 7), nullptr, nullptr },
    };

    // The cast is unchecked, so this may only be asked for the counting cues "1.5", "2" and "7".
    // The group "1" is of another type.
    auto fired = [] (CueList* l, const char* n) { return static_cast<CountingCue*> (l->findCueByNumber (n))->timesFired; };

    for (auto& c : cases)
    {
        const int before = c.list != nullptr ? fired (c.list, c.cue) : 0;
        const int allBefore = fired (armed, "7") + fired (armed, "1.5") + fired (second, "2") + fired (second, "1.5");

        osc.oscMessageReceived (c.m);

        const int allAfter = fired (armed, "7") + fired (armed, "1.5") + fired (second, "2") + fired (second, "1.5");

        if (c.list != nullptr)
        {
            EXPECT_EQ (fired (c.list, c.cue), before + 1) << c.m.getAddressPattern().toString();
            // The fired cue becomes the current one of its list, although the next cue does not
            // move.
            EXPECT_EQ (c.list->getCurrentCue(), c.list->findCueByNumber (c.cue));
        }
        else
        {
            EXPECT_EQ (allAfter, allBefore) << c.m.getAddressPattern().toString() << " " << c.m.size();
        }
    }

    // Still the cue set at the start, after all the firings above.
    EXPECT_EQ (armed->getNextCue(), armed->findCueByNumber ("2"));

    // Without an armed list a single cue number fires nothing.
    cues.setListArmed (armed, false);
    const auto before = fired (armed, "7");
    // The same message fired cue "7" in the table, so the only difference now is that the list is
    // no longer armed.
    osc.oscMessageReceived (message ("/Cue/Recall", (juce::int32) 7));
    EXPECT_EQ (fired (armed, "7"), before);
}

TEST_F (OSCcontrollerTest, CommandAddressesRunCommandsAsynchronously)
{
    OscRig rig;
    TestCommands commands;
    // The controller gets the command manager here, and its command addresses come from the
    // commands registered there.
    auto& osc = rig.addOsc (&commands.manager);

    // The comparison includes the order, so the addresses have to come out sorted.
    EXPECT_EQ (osc.getCommandAddresses(),
               juce::StringArray ({ "/Command/MyTools/GoToEnd", "/Command/MyTools/StartOver", "/Command/Transport/Play" }));

    const auto port = listenOnFreePort (osc);
    ASSERT_NE (port, 0);

    // The argument 5 plays no part: the address alone decides which command runs, even for a value
    // other than 0 or 1.
    ASSERT_TRUE (oscsend (port, "/Command/MyTools/GoToEnd", "i", { "5" }));
    ASSERT_TRUE (pumpUntil ([&] { return commands.performed.size() == 1; }));
    EXPECT_EQ (commands.performed[0], (int) TestCommands::goToEnd);

    commands.performed.clear();
    // One pattern may match several commands, and each of them is run once.
    osc.oscMessageReceived (message ("/Command/MyTools/*"));
    EXPECT_TRUE (commands.performed.isEmpty());     // asynchronous
    ASSERT_TRUE (pumpUntil ([&] { return commands.performed.size() == 2; }));
    EXPECT_TRUE (commands.performed.contains (TestCommands::goToEnd));
    EXPECT_TRUE (commands.performed.contains (TestCommands::startOver));

    commands.performed.clear();
    // Neither address fits: the first has the right command name under the wrong category, and the
    // second has a part in front of "/Command", which snapshot and cue addresses allow but command
    // addresses do not.
    osc.oscMessageReceived (message ("/Command/MyTools/Play"));
    osc.oscMessageReceived (message ("/x/Command/Transport/Play"));
    // Commands run later than the message, so a wrongly queued one gets its chance to run before
    // the list is checked.
    deliverMessages();
    EXPECT_TRUE (commands.performed.isEmpty());
}

TEST_F (OSCcontrollerTest, LearningTakesAPlainAddressAndRenamesWhileTheSettingIsOn)
{
    OscRig rig;
    auto& osc = rig.addOsc();
    auto& knob = rig.addControl (osc, "/Corvane", QvControl::knob);
    const auto port = listenOnFreePort (osc);
    ASSERT_NE (port, 0);

    {
        // With the setting absent its default applies, which is to rename.
        ScopedSetting absent (IDs::renameOSCLearn, juce::var());
        knob.toggleLearning();
        // A pattern may stand for many addresses and so cannot be learned. Learning stays on and
        // waits for a plain address.
        osc.oscMessageReceived (message ("/page1/rotary*", 0.3f));
        EXPECT_TRUE (knob.isLearning());
        EXPECT_EQ (knob.getAddress(), "/Corvane");

        ASSERT_TRUE (oscsend (port, "/page1/rotary3", "f", { "0.6" }));
        // Learning switches itself off once an address is taken, so the end of it tells that the
        // address and the name can be read.
        ASSERT_TRUE (pumpUntil ([&] { return ! knob.isLearning(); }));
        EXPECT_EQ (knob.getAddress(), "/page1/rotary3");
        EXPECT_EQ (knob.getName(), "rotary3");
        EXPECT_FLOAT_EQ (knob.getValue(), 0.6f);      // the teaching message moves it too
    }

    // With the setting off the address is still learned, but the name stays "rotary3" from the
    // block above and does not become "fader9".
    ScopedSetting off (IDs::renameOSCLearn, false);
    knob.toggleLearning();
    osc.oscMessageReceived (message ("/page2/fader9", 1.0f));
    EXPECT_EQ (knob.getAddress(), "/page2/fader9");
    EXPECT_EQ (knob.getName(), "rotary3");
}

TEST_F (OSCcontrollerTest, FeedbackAndSnapshotNamesReachOscdumpOnlyWhileTheSenderIsConnected)
{
    OscRig rig;
    auto& list = rig.snapshots();
    // createSnapshot gives a text that is empty on failure, so the snapshot is only fetched when
    // it was made.
    auto* first = list.createSnapshot ("Intro").isNotEmpty() ? list.getSnapshot (0) : nullptr;
    ASSERT_NE (first, nullptr);

    auto& osc = rig.addOsc();
    auto& fader = rig.addControl (osc, "/Corvane/fader1");
    OscDump dump;
    ASSERT_TRUE (dump.started);
    // Values sent before oscdump listens would be lost, so nothing is sent until it has shown its
    // first marker.
    ASSERT_TRUE (dump.waitForMarker ("/ready"));

    osc.setHostIp ("127.0.0.1");
    // The host is already known, so setting the port connects the sender. There is no separate
    // call to connect it.
    ASSERT_TRUE (osc.setOutPort (dump.port));
    ASSERT_TRUE (osc.isSenderConnected());

    fader.sendValue (0.25f);
    list.renameSnapshot (first, "Opening");

    // From another thread the value waits for the message thread.
    std::thread ([&] { fader.sendValue (0.5f); }).join();

    ASSERT_TRUE (dump.waitForMarker ("/connected"));
    // Pumping is needed because the value sent from the other thread only goes out when the
    // message thread runs. The marker alone does not show that this has happened.
    ASSERT_TRUE (pumpUntil ([&] { return dump.hasLineStartingWith ("/Corvane/fader1 f 0.5"); }));
    EXPECT_TRUE (dump.hasLineStartingWith ("/Corvane/fader1 f 0.25"));
    EXPECT_TRUE (dump.lines().contains ("/Corvane/GlobalSnapshots/Name/0 s \"Opening\""));

    // An empty host disconnects the sender, while the output port keeps its number.
    osc.setHostIp ({});
    EXPECT_FALSE (osc.isSenderConnected());
    fader.sendValue (0.75f);
    list.renameSnapshot (first, "Later");
    // Lets feedback that was wrongly queued go out before the marker, so that it would show up in
    // the dump.
    deliverMessages();

    // The marker shows that oscdump is still listening after the disconnect. Without it the
    // missing lines could just mean that they had not arrived yet.
    ASSERT_TRUE (dump.waitForMarker ("/disconnected"));
    EXPECT_FALSE (dump.hasLineStartingWith ("/Corvane/fader1 f 0.75"));
    EXPECT_FALSE (dump.hasLineStartingWith ("/Corvane/GlobalSnapshots/Name/0 s \"Later\""));
}

TEST_F (OSCcontrollerTest, ReceiverListensOnItsInterfaceAndOnlyToAllowedSenders)
{
    OscRig rig;
    auto& osc = rig.addOsc();
    auto& fader = rig.addControl (osc, "/f");
    const auto port = listenOnFreePort (osc);
    ASSERT_NE (port, 0);

    // Bound to 127.0.0.1: a datagram to another loopback address is not heard.
    const auto m = bytesOf (message ("/f", 0.5f));
    // An empty block would make the sends below pass without testing anything.
    ASSERT_GT (m.getSize(), 0u);
    juce::DatagramSocket elsewhere (false);
    // The size returned by write shows that the datagram did leave, so its absence on the other
    // side is due to where the receiver is bound.
    ASSERT_EQ (elsewhere.write ("127.0.0.2", port, m.getData(), (int) m.getSize()), (int) m.getSize());
    // Sent second to mark the end of the wait: once 0.25 has arrived, an earlier 0.5 would have
    // had its chance to be heard. The check after another round of messages makes sure that it
    // does not come late.
    ASSERT_TRUE (sendRaw (port, bytesOf (message ("/f", 0.25f)).getData(), (int) bytesOf (message ("/f", 0.25f)).getSize()));
    ASSERT_TRUE (pumpUntil ([&] { return fader.getValue() == 0.25f; }));
    deliverMessages();
    EXPECT_EQ (fader.getValue(), 0.25f);

    // Only 127.0.0.2 may speak.
    ASSERT_TRUE (osc.setAllowedSenders ({ "127.0.0.2" }));
    ASSERT_TRUE (osc.isReceiverConnected());
    // Read before the send, so that the wait sees the count rise. That way a refused datagram is
    // noticed without a fixed delay.
    const auto dropped = osc.getNumDropped();
    // The last argument is the address the datagram comes from. The receiver and the bytes stay
    // the same, so only the sender decides what happens to it.
    ASSERT_TRUE (sendRaw (port, m.getData(), (int) m.getSize(), "127.0.0.1"));
    ASSERT_TRUE (pumpUntil ([&] { return osc.getNumDropped() > dropped; }));
    EXPECT_EQ (fader.getValue(), 0.25f);

    ASSERT_TRUE (sendRaw (port, m.getData(), (int) m.getSize(), "127.0.0.2"));
    ASSERT_TRUE (pumpUntil ([&] { return fader.getValue() == 0.5f; }));

    // Only numeric IPv4 addresses are accepted and host names are not looked up. A refused call
    // leaves the earlier list as it was.
    EXPECT_FALSE (osc.setAllowedSenders ({ "example.org" }));
    EXPECT_FALSE (osc.setListenAddress ("localhost"));
    EXPECT_EQ (osc.getAllowedSenders(), juce::StringArray ({ "127.0.0.2" }));

    // Both are stored with the controller.
    juce::ValueTree tree (IDs::HardwareController);
    ASSERT_TRUE (osc.setListenAddress ("127.0.0.1"));
    osc.saveToTree (tree);
    EXPECT_EQ (tree[IDs::OSCListenAddress].toString(), "127.0.0.1");
    EXPECT_EQ (tree[IDs::OSCAllowedSenders].toString(), "127.0.0.2");
    EXPECT_EQ ((int) tree[IDs::OSCInPort], port);
}

TEST_F (OSCcontrollerTest, PortsOutsideTheRangeAndPortsInUseNeverConnect)
{
    OscRig rig;
    auto& osc = rig.addOsc();
    EXPECT_FALSE (osc.isReceiverConnected());
    EXPECT_FALSE (osc.isSenderConnected());

    // The values next to both ends of the range and one far outside. A refused port is not kept
    // either, so the input port still reads 0 afterwards.
    for (int bad : { 0, -1, 65536, 100000 })
    {
        EXPECT_FALSE (osc.setInPort (bad));
        EXPECT_FALSE (osc.setOutPort (bad));
    }

    EXPECT_EQ (osc.getInPort(), 0);
    EXPECT_FALSE (osc.connectReceiver());     // port 0 is never "any port"
    // A host alone is not enough, as no valid output port has been set so far.
    osc.setHostIp ("127.0.0.1");
    EXPECT_FALSE (osc.connectSender());

    const auto port = listenOnFreePort (osc);
    ASSERT_NE (port, 0);

    // A second controller on the same port reports the failure.
    auto& second = rig.addOsc();
    // The result only says that the number is a valid port. Whether the socket could be bound has
    // to be asked separately, and here it could not.
    EXPECT_TRUE (second.setInPort (port));
    EXPECT_FALSE (second.isReceiverConnected());

    // Stored trees: a damaged port is refused by the checks, a missing one connects nothing.
    struct { juce::var in; bool passes; } cases[] = { { 0, false }, { 70000, false }, { "8000x", false }, { juce::var(), true } };

    for (auto& c : cases)
    {
        juce::ValueTree t (IDs::HardwareController);
        osc.saveToTree (t);

        // A void entry stands for a tree without the port, so the property is removed and not set
        // to an empty value.
        if (c.in.isVoid())
            t.removeProperty (IDs::OSCInPort, nullptr);
        else
            t.setProperty (IDs::OSCInPort, c.in, nullptr);

        EXPECT_EQ (QvController::checkControllerContent (t).wasOk(), c.passes) << c.in.toString();

        if (c.passes)
        {
            // A missing port loads as 0, the value for no port, so there is nothing to listen on.
            OSCcontroller loaded (rig.manager());
            loaded.loadFromTree (t);
            EXPECT_EQ (loaded.getInPort(), 0);
            EXPECT_FALSE (loaded.isReceiverConnected());
        }
    }

    // A number where text belongs, one address out of range in an otherwise good list, and binary
    // data for the host are each refused, as is a host name.
    struct { juce::Identifier key; juce::var value; } damaged[] =
    {
        { IDs::OSCListenAddress,  "localhost" },
        { IDs::OSCListenAddress,  42 },
        { IDs::OSCAllowedSenders, "127.0.0.1, 10.0.0.300" },
        { IDs::OSChostIp,         juce::var (juce::MemoryBlock (3)) },
    };

    for (auto& d : damaged)
    {
        // Each case starts from a freshly saved tree and changes one property, so a refusal can
        // only be due to that property.
        juce::ValueTree t (IDs::HardwareController);
        osc.saveToTree (t);
        t.setProperty (d.key, d.value, nullptr);
        EXPECT_FALSE (QvController::checkControllerContent (t).wasOk()) << d.key.toString();
    }
}

TEST_F (OSCcontrollerTest, ProjectsAndControllerFilesKeepEverythingAndReconnect)
{
    OscRig rig;
    auto& osc = rig.addOsc();
    osc.setName ("Tablet");
    auto& fader = rig.addControl (osc, "/Mixer/Fader1");
    fader.setName ("Master");
    const auto port = listenOnFreePort (osc);
    ASSERT_NE (port, 0);
    osc.setHostIp ("127.0.0.1");
    ASSERT_TRUE (osc.setOutPort (freeUdpPort()));
    ASSERT_TRUE (osc.setAllowedSenders ({ "127.0.0.1" }));

    // The file is saved while the controller is fully set up, so it holds the same ports and
    // addresses as the project tree below.
    auto file = folder.getChildFile ("tablet.ctrl2");
    ASSERT_TRUE (osc.saveToFile (file).wasOk());

    juce::ValueTree project ("Project");
    rig.manager().saveToTree (project);
    osc.disconnectReceiver();   // frees the port for the reloaded one

    rig.manager().loadFromTree (project);
    // The load has replaced the controllers, so the earlier references to the controller and its
    // fader must not be used any more.
    ASSERT_EQ (rig.manager().getNumControllers(), 1);
    auto* loaded = dynamic_cast<OSCcontroller*> (rig.manager().getController (0));
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getName(), "Tablet");
    EXPECT_EQ (loaded->getInPort(), port);
    EXPECT_EQ (loaded->getHostIp(), "127.0.0.1");
    EXPECT_EQ (loaded->getAllowedSenders(), juce::StringArray ({ "127.0.0.1" }));
    EXPECT_TRUE (loaded->isReceiverConnected());
    EXPECT_TRUE (loaded->isSenderConnected());
    auto* control = dynamic_cast<OSCcontrol*> (loaded->getControl (0));
    ASSERT_NE (control, nullptr);
    EXPECT_EQ (control->getAddress(), "/Mixer/Fader1");
    EXPECT_EQ (control->getName(), "Master");

    // A real datagram shows that the reloaded receiver is tied to the reloaded control, which the
    // stored values alone would not prove.
    ASSERT_TRUE (oscsend (port, "/Mixer/Fader1", "f", { "0.5" }));
    ASSERT_TRUE (pumpUntil ([&] { return control->getValue() == 0.5f; }));

    // The file names the same input port, so it has to be free before the next controller can
    // listen on it.
    loaded->disconnectReceiver();
    auto result = juce::Result::ok();
    // Failure is reported through the result as well as by the pointer. The result is checked
    // first, so that its message appears when loading fails.
    auto* fromFile = dynamic_cast<OSCcontroller*> (rig.manager().loadControllerFromFile (file, result));
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_NE (fromFile, nullptr);
    EXPECT_EQ (fromFile->getInPort(), port);
    EXPECT_TRUE (fromFile->isReceiverConnected());
    EXPECT_EQ (static_cast<OSCcontrol*> (fromFile->getControl (0))->getAddress(), "/Mixer/Fader1");
}

TEST_F (OSCcontrollerTest, BundlesAreHandledInOrderUpToTheirNestingLimit)
{
    OscRig rig;
    auto& osc = rig.addOsc();
    auto& a = rig.addControl (osc, "/a");
    auto& b = rig.addControl (osc, "/b");
    const auto port = listenOnFreePort (osc);
    ASSERT_NE (port, 0);

    // Builds from the inside out. Depth 1 is one bundle with "/b", and each further level wraps it
    // behind an "/a" of its own, so depth 3 is a, then a bundle of a and a bundle of b.
    auto nested = [] (int depth, float value)
    {
        juce::OSCBundle inner;
        inner.addElement (message ("/b", value));

        for (int level = 1; level < depth; ++level)
        {
            juce::OSCBundle outer;
            outer.addElement (message ("/a", value));
            outer.addElement (inner);
            inner = outer;
        }

        return inner;
    };

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    ASSERT_TRUE (sender.send (nested (OSCPacketReader::maxBundleDepth, 0.5f)));
    // The "/b" message sits only in the innermost bundle, so its arrival shows that the deepest
    // allowed level was read.
    ASSERT_TRUE (pumpUntil ([&] { return a.getValue() == 0.5f && b.getValue() == 0.5f; }));

    const auto dropped = osc.getNumDropped();
    ASSERT_TRUE (sender.send (nested (OSCPacketReader::maxBundleDepth + 1, 0.25f)));
    ASSERT_TRUE (pumpUntil ([&] { return osc.getNumDropped() > dropped; }));
    // One level too many drops the whole packet. The "/a" messages at the permitted levels are not
    // applied either, so the value stays 0.5 and does not become 0.25.
    EXPECT_EQ (a.getValue(), 0.5f);

    // Within one bundle the later message wins.
    juce::OSCBundle twice;
    twice.addElement (message ("/a", 0.1f));
    twice.addElement (message ("/a", 0.9f));
    ASSERT_TRUE (sender.send (twice));
    ASSERT_TRUE (pumpUntil ([&] { return a.getValue() == 0.9f; }));
}

TEST_F (OSCcontrollerTest, ThePacketReaderRefusesWhatIsNotWellFormed)
{
    // 32 bytes: "/a/b" padded to 8, the type tags ",ifs" padded to 8, 4 each for the int and the
    // float, and "text" padded to 8. The positions changed below rely on this layout.
    const auto good = bytesOf (message ("/a/b", (juce::int32) 1, 0.5f, juce::String ("text")));
    ASSERT_GT (good.getSize(), 0u);
    // The undamaged packet has to pass first, or the refusals below would say nothing about the
    // damage.
    ASSERT_TRUE (OSCPacketReader::read (good.getData(), good.getSize()).has_value());

    // Changes a copy, so each case has exactly one defect and the good packet stays as it is.
    auto mutated = [&] (std::function<void (juce::MemoryBlock&)> change)
    {
        auto copy = good;
        change (copy);
        return copy;
    };

    // Cutting 4 of the 32 bytes takes the zeros that end "text", and adding 4 leaves a length that
    // is a multiple of 4 but has bytes no argument accounts for. Byte 9 is the first type tag
    // after the comma, byte 5 lies in the padding of the address, and byte 2 is its second slash.
    struct { const char* what; juce::MemoryBlock bytes; } bad[] =
    {
        { "empty",               juce::MemoryBlock() },
        { "cut short",           mutated ([] (juce::MemoryBlock& m) { m.setSize (m.getSize() - 4); }) },
        { "not a multiple of 4", mutated ([] (juce::MemoryBlock& m) { m.setSize (m.getSize() + 1, true); }) },
        { "unknown type tag",    mutated ([] (juce::MemoryBlock& m) { m[9] = 'q'; }) },
        { "no leading slash",    mutated ([] (juce::MemoryBlock& m) { m[0] = 'a'; }) },
        { "bad padding",         mutated ([] (juce::MemoryBlock& m) { m[5] = 'x'; }) },
        { "extra bytes",         mutated ([] (juce::MemoryBlock& m) { m.setSize (m.getSize() + 4, true); }) },
        { "control character",   mutated ([] (juce::MemoryBlock& m) { m[2] = 1; }) },
    };

    for (auto& c : bad)
        EXPECT_FALSE (OSCPacketReader::read (c.bytes.getData(), c.bytes.getSize()).has_value()) << c.what;

    // Patterns with many wildcards can make a matcher try a huge number of combinations, so there
    // is a limit. Two stars in separate parts pass, while five stars in one part or five brace
    // groups do not.
    EXPECT_TRUE (OSCPacketReader::isTamePattern ("/a/*/b*"));
    EXPECT_FALSE (OSCPacketReader::isTamePattern ("/*a*a*a*a*"));
    EXPECT_FALSE (OSCPacketReader::isTamePattern ("/{a}{b}{c}{d}{e}"));

    // Random damage never gets past the reader in a broken state.
    juce::Random random (31);

    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    for (int i = 0; i < 20000; ++i)
    {
        auto copy = good;

        // Changes one to four bytes. The same byte may be hit twice or get its old value back.
        for (int n = random.nextInt (4) + 1; --n >= 0;)
            copy[(size_t) random.nextInt ((int) copy.getSize())] = (char) random.nextInt (256);

        if (auto packet = OSCPacketReader::read (copy.getData(), copy.getSize()))
        {
            // Damage to the int or the float alone leaves a valid packet, so being accepted is no
            // failure. It must still hold one message: the bundle marker differs from this address
            // in seven bytes, more than four changes can make.
            EXPECT_EQ (packet->numMessages, 1);
        }
    }
}

TEST_F (OSCcontrollerTest, AFloodOfDatagramsWithGarbageKeepsTheProgramResponsive)
{
    OscRig rig;
    auto& osc = rig.addOsc();
    auto& fader = rig.addControl (osc, "/flood/fader");
    const auto port = listenOnFreePort (osc);
    ASSERT_NE (port, 0);

    const auto valid = bytesOf (message ("/flood/fader", 0.5f));
    const auto other = bytesOf (message ("/flood/other", 0.5f));
    // Has more stars than the pattern the reader's limit refuses in the test above, and would be
    // costly to match if it got through.
    const auto wild = bytesOf (message ("/*a*a*a*a*a*a*a*", 0.5f));
    const auto last = bytesOf (message ("/flood/fader", 0.75f));
    // A fifth each, 20000, are messages for the fader, for an unknown address and with the heavy
    // pattern. The other 40000 are junk.
    constexpr int total = 100000;

    std::atomic<bool> done { false };
    std::thread flood ([&]
    {
        juce::DatagramSocket s (false);
        juce::Random random (7);
        juce::HeapBlock<char> junk (512);

        for (int i = 0; i < total; ++i)
        {
            switch (i % 5)
            {
                case 0:  s.write ("127.0.0.1", port, valid.getData(), (int) valid.getSize()); break;
                case 1:  s.write ("127.0.0.1", port, other.getData(), (int) other.getSize()); break;
                case 2:  s.write ("127.0.0.1", port, wild.getData(), (int) wild.getSize()); break;
                default:
                {
                    // Gives 1 to 512 bytes, so the loop stays inside the junk buffer and no
                    // datagram is empty.
                    const int n = random.nextInt (512) + 1;

                    for (int k = 0; k < n; ++k)
                        junk[k] = (char) random.nextInt (256);

                    s.write ("127.0.0.1", port, junk.getData(), n);
                }
            }
        }

        // Set after the last datagram, which ends the loop on the message thread.
        done = true;
    });

    // The message thread keeps getting to other work while the flood lasts.
    int turnsDuringFlood = 0;

    while (! done)
    {
        std::atomic<bool> ran { false };
        // The flag lives in this pass of the loop and the posted call writes to it by reference,
        // so the pass waits for the call before it ends.
        juce::MessageManager::callAsync ([&ran] { ran = true; });
        ASSERT_TRUE (pumpUntil ([&] { return ran.load(); }));
        ++turnsDuringFlood;
        // Looks at the backlog while datagrams keep coming in. The peak checked after the flood
        // covers the moments between these looks.
        EXPECT_LE (osc.getNumQueuedMessages(), OSCcontroller::maxBacklogMessages);
    }

    // The thread uses the packets and the flag by reference, so it has to end before they go out
    // of scope.
    flood.join();
    EXPECT_GT (turnsDuringFlood, 0);
    EXPECT_LE (osc.getPeakBacklog(), OSCcontroller::maxBacklogMessages);
    // Junk and refused patterns are counted as dropped, so after this flood the count cannot be 0.
    EXPECT_GT (osc.getNumDropped(), 0);

    // What comes after the flood is handled.
    ASSERT_TRUE (TestWait::until ([&] { return fader.getValue() == 0.75f; }, 20000, [&]
    {
        // Sent again on each round because UDP may lose a datagram while the socket's buffer is
        // still full. The value 0.75 differs from the flood's 0.5, so it can only come from here.
        sendRaw (port, last.getData(), (int) last.getSize());
        // Gives the message thread a short turn, so that waiting messages are handled between two
        // sends.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }));

    // The repeated sends may leave a few messages behind, and the queue has to run empty again by
    // itself.
    ASSERT_TRUE (pumpUntil ([&] { return osc.getNumQueuedMessages() == 0; }));
}

#endif
