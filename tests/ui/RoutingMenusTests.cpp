/*
 * Checks how the routing menus are filled from a router's nodes and how a chosen item changes the
 * router's connections. Filled menus are walked into plain Entry values and compared by text, id
 * and state; choices are handed to the result handlers, and the outcome is read back as a set of
 * wires. Audio item ids hold a node's position in the router's current list, so they go stale when
 * nodes are removed, while MIDI item ids carry the node id itself. The tests mostly share a router
 * with fixed nodes, whose ids appear as plain numbers throughout.
 */
#include <gtest/gtest.h>

#include "common/ChangeCounter.h"
#include "engine/AudioHardwareProcessor.h"
#include "engine/LabelledStereoRouter.h"
#include "engine/MidiInputDevice.h"
#include "engine/MidiOutputDevice.h"
#include "engine/PatchContainer.h"
#include "engine/Router.h"
#include "engine/RouterTestProcessors.h"
#include "engine/RouterWires.h"
#include "ui/RoutingMenus.h"

namespace
{
    // Takes the place of an audio channel number in a wire that carries MIDI.
    constexpr int midi = Router::midiChannel;
    using Side = RoutingMenus::Side;
    using Offer = RoutingMenus::Offer;
    using RouterWires::Wire;

    /** A menu item as a test reads it, with its sub-menu walked too. */
    struct Entry
    {
        int id = 0;
        juce::String text;
        bool enabled = false, ticked = false, header = false, hasSubMenu = false;
        std::vector<Entry> subItems;
    };

    // Copies the menu into values that outlive it, as the menus here are locals of the calling
    // helper. The iterator stays on one level, so sub-menus are walked by recursion and keep their
    // nesting.
    std::vector<Entry> walk (const juce::PopupMenu& menu)
    {
        std::vector<Entry> entries;
        juce::PopupMenu::MenuItemIterator it (menu);

        while (it.next())
        {
            auto& item = it.getItem();
            Entry e;
            e.id = item.itemID;
            e.text = item.text;
            e.enabled = item.isEnabled;
            e.ticked = item.isTicked;
            e.header = item.isSectionHeader;
            // Kept apart from subItems because a sub-menu may be present and empty, which the list
            // alone could not show.
            e.hasSubMenu = item.subMenu != nullptr;

            if (item.subMenu != nullptr)
                e.subItems = walk (*item.subMenu);

            entries.push_back (std::move (e));
        }

        return entries;
    }

    // Looks at the top level only and returns the first match, or null. The pointer leads into the
    // given vector, so it must be used while that vector lives; with a temporary that means within
    // the same expression.
    const Entry* find (const std::vector<Entry>& entries, const juce::String& text)
    {
        for (auto& e : entries)
            if (e.text == text)
                return &e;

        return nullptr;
    }

    // Top-level texts in menu order, headers included, so one comparison covers both content and
    // order.
    juce::StringArray texts (const std::vector<Entry>& entries)
    {
        juce::StringArray result;
        for (auto& e : entries)
            result.add (e.text);
        return result;
    }

    /** Holds Shift and/or Ctrl for the framework while it lives. */
    struct HeldModifiers
    {
        // The member saved is initialised before this body runs, so it holds the state from before
        // the change.
        explicit HeldModifiers (int flags)     { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
        ~HeldModifiers()                       { juce::ModifierKeys::currentModifiers = saved; }
        juce::ModifierKeys saved = juce::ModifierKeys::currentModifiers;
    };

    /** A router with a two-in, two-out device, labelled device channels, MIDI device nodes
        at 10 and 64, a cue-engine stand-in at 159 and processors at 100, 200 and a
        millisecond-counter id above 2^31. */
    struct Rig : LabelledStereoRouter
    {
        Rig()
        {
            router.addChangeListener (&counter);

            auto in = std::make_unique<MidiInputDevice> (MidiDeviceProcessor::noPort);
            in->setLabel ("Keys");
            in->setId (10);
            router.addNode (std::move (in), 10);

            auto out = std::make_unique<MidiOutputDevice> (MidiDeviceProcessor::noPort);
            out->setLabel ("Synth");
            out->setId (64);
            router.addNode (std::move (out), 64);

            cue = add (159, "Cues", 0, 2);
            delay = add (100, "Delay", 2, 2);
            reverb = add (200, "Reverb", 2, 2);
            big = add (bigId, "Big", 1, 1);
        }

        // The counter is a member and dies before the router in the base class, so it has to be
        // taken off the listener list first.
        ~Rig()  { router.removeChangeListener (&counter); }

        // Keeps a plain pointer before the ownership moves to the router. The pointer is good
        // until the node is removed.
        RouterTest::Processor* add (juce::uint32 id, const juce::String& name, int ins, int outs,
                                    bool midiIn = true, bool midiOut = true)
        {
            auto p = std::make_unique<RouterTest::Processor> (ins, outs, midiIn, midiOut);
            p->setId (id);
            p->setName (name, false);
            auto* raw = p.get();
            router.addNode (std::move (p), id);
            return raw;
        }

        int index (juce::uint32 id) const   { return router.indexOfNode (router.getNodeForId (id)); }
        // The position is counted from 1 in the id, so the first node's channel 0 gives 0x10000
        // and not 0, which a popup menu returns when it is dismissed. The result fits the list as
        // it is now and must be taken anew after nodes change.
        int itemId (juce::uint32 id, int channel) const { return RoutingMenus::makeMenuItemId (index (id) + 1, channel); }

        std::vector<Entry> audioMenu (juce::uint32 id, int channel, Side side, Offer offer = Offer::everything) const
        {
            juce::PopupMenu menu;
            menus.fillAudioRoutingMenu (menu, id, channel, side, offer);
            return walk (menu);
        }

        std::vector<Entry> midiMenu (juce::uint32 id, Side side, const PatchContainer* container = nullptr) const
        {
            juce::PopupMenu menu;
            menus.fillMidiRoutingMenu (menu, id, side, container);
            return walk (menu);
        }

        // A set, so the order in which connections were made does not matter.
        std::set<Wire> wires() const    { return RouterWires::of (router); }

        // Change messages are delivered asynchronously, so the pending ones are pushed through
        // before the count is read.
        int changes()
        {
            router.dispatchPendingMessages();
            return counter.count;
        }

        // Negative when held in a signed int, as menu item ids are, so it shows up any lossy
        // conversion.
        static constexpr juce::uint32 bigId = 0x90000001u;

        RoutingMenus menus { router };
        ChangeCounter counter;
        RouterTest::Processor* cue = nullptr;
        RouterTest::Processor* delay = nullptr;
        RouterTest::Processor* reverb = nullptr;
        RouterTest::Processor* big = nullptr;
    };

    /** A choice in Delay's (node 100) channel-0 menu: the wires before, the modifiers
        held, the chosen pin at the other end, and the wires it must leave. */
    struct ChoiceCase
    {
        const char* name;
        std::vector<Wire> before;
        int modifiers;
        juce::uint32 chosen;
        int chosenChannel;
        std::vector<Wire> after;
    };

    // Runs each case on a fresh rig so that no wires carry over. The whole set of wires is
    // compared afterwards, which also catches a connection that should have been left alone.
    void checkChoices (Side side, std::initializer_list<ChoiceCase> cases)
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            Rig rig;
            // A wire reads source node, source channel, destination node, destination channel.
            for (auto& [s, sc, d, dc] : c.before)
                ASSERT_TRUE (rig.router.addConnection (s, sc, d, dc));

            // In force during the handler call, since a held Shift or Ctrl changes what a choice
            // does; put back at the end of each case.
            const HeldModifiers held (c.modifiers);
            const auto item = rig.itemId (c.chosen, c.chosenChannel);
            EXPECT_TRUE (side == Side::output ? rig.menus.handleOutputMenuResult (100, 0, item)
                                              : rig.menus.handleInputMenuResult (100, 0, item));
            EXPECT_EQ (rig.wires(), std::set<Wire> (c.after.begin(), c.after.end()));
            EXPECT_GT (rig.changes(), 0);
        }
    }
}

//==============================================================================
TEST (RoutingMenus, MenuItemIdsPackTheNodeIndexAboveTheChannel)
{
    // The high part is shifted up by 16 bits: 3 and 5 give 0x30005. The largest pair shown fills a
    // positive int exactly, 0x7fffffff.
    EXPECT_EQ (RoutingMenus::makeMenuItemId (1, 0), 0x10000);
    EXPECT_EQ (RoutingMenus::makeMenuItemId (3, 5), 0x30005);
    EXPECT_EQ (RoutingMenus::makeMenuItemId (0x7fff, 0xffff), 0x7fffffff);

    const auto parts = RoutingMenus::splitMenuItemId (0x30005);
    EXPECT_EQ (parts.highPart, 3);
    EXPECT_EQ (parts.channel, 5);

    // A node id above 2^31 must come back unchanged from its trip through a signed item id.
    EXPECT_EQ (RoutingMenus::nodeIdFromMidiMenuItem (RoutingMenus::midiMenuItemId (Rig::bigId)), Rig::bigId);
}

TEST (RoutingMenus, DecodesItemIdsToNodesOfTheCurrentList)
{
    Rig rig;

    auto pin = rig.menus.decodeMenuItemId (rig.itemId (200, 1));
    EXPECT_EQ (pin.nodeId, 200u);
    EXPECT_EQ (pin.channel, 1);

    EXPECT_EQ (rig.menus.decodeMenuItemId (rig.itemId (Rig::bigId, 0)).nodeId, Rig::bigId);

    // Zero, negative ids and positions behind the end of the list. With n nodes the high part n +
    // 1 means position n, one past the last. Node id 0 is the answer for "no such node".
    for (int id : { 0, -1, RoutingMenus::makeMenuItemId (rig.router.getNumNodes() + 1, 0),
                    RoutingMenus::makeMenuItemId (0x7fff, 3), (int) 0x80010000 })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (rig.menus.decodeMenuItemId (id).nodeId, 0u);
    }
}

TEST (RoutingMenus, AudioInputMenuListsHardwareInputsAndProcessorsButNotItself)
{
    Rig rig;
    const auto entries = rig.audioMenu (100, 0, Side::input);

    // Delay is missing because the menu is its own, and the two MIDI device nodes are not listed
    // either. Cues, at 159, does belong to the audio menu.
    EXPECT_EQ (texts (entries), juce::StringArray ({ "Not Connected", "Hardware Inputs", "Mic", "Guitar",
                                                     "Other Plugins", "Cues", "Reverb", "Big" }));

    EXPECT_EQ (entries[0].id, RoutingMenus::notConnectedId);
    EXPECT_TRUE (entries[0].enabled);
    EXPECT_FALSE (entries[0].ticked);
    EXPECT_TRUE (entries[1].header);
    EXPECT_TRUE (entries[4].header);

    // Hardware channels are direct items without a sub-menu: node 1 is the audio input device, and
    // the channel picks Mic or Guitar.
    EXPECT_EQ (entries[2].id, rig.itemId (1, 0));
    EXPECT_EQ (entries[3].id, rig.itemId (1, 1));

    auto* reverb = find (entries, "Reverb");
    ASSERT_NE (reverb, nullptr);
    ASSERT_TRUE (reverb->hasSubMenu);
    EXPECT_TRUE (reverb->enabled);
    ASSERT_EQ (reverb->subItems.size(), 2u);
    EXPECT_EQ (reverb->subItems[0].text, "Reverb Output 01");
    EXPECT_EQ (reverb->subItems[1].text, "Reverb Output 02");
    EXPECT_EQ (reverb->subItems[1].id, rig.itemId (200, 1));

    auto* big = find (entries, "Big");
    ASSERT_NE (big, nullptr);
    ASSERT_EQ (big->subItems.size(), 1u);
    // Checks through the decoder that a large node id survives, since the item itself holds just a
    // list position.
    EXPECT_EQ (rig.menus.decodeMenuItemId (big->subItems[0].id).nodeId, Rig::bigId);
}

TEST (RoutingMenus, AudioOutputMenuListsHardwareOutputsAndProcessorInputs)
{
    Rig rig;
    const auto entries = rig.audioMenu (100, 1, Side::output);

    EXPECT_EQ (texts (entries), juce::StringArray ({ "Not Connected", "Hardware Outputs", "Main L", "Main R",
                                                     "Other Plugins", "Cues", "Reverb", "Big" }));
    // Node 2 is the audio output device.
    EXPECT_EQ (entries[2].id, rig.itemId (2, 0));

    auto* reverb = find (entries, "Reverb");
    ASSERT_NE (reverb, nullptr);
    ASSERT_EQ (reverb->subItems.size(), 2u);
    EXPECT_EQ (reverb->subItems[0].text, "Reverb Input 01");
    EXPECT_EQ (reverb->subItems[0].id, rig.itemId (200, 0));

    // The cue engine has no inputs: its sub-menu is there, and empty.
    auto* cues = find (entries, "Cues");
    ASSERT_NE (cues, nullptr);
    EXPECT_TRUE (cues->hasSubMenu);
    EXPECT_TRUE (cues->subItems.empty());
}

TEST (RoutingMenus, AudioMenusTickTheExistingConnections)
{
    Rig rig;
    // Guitar and Reverb's second output feed Delay's channel 0, which in turn feeds Main L and
    // Big.
    ASSERT_TRUE (rig.router.addConnection (1, 1, 100, 0));
    ASSERT_TRUE (rig.router.addConnection (200, 1, 100, 0));
    ASSERT_TRUE (rig.router.addConnection (100, 0, 2, 0));
    ASSERT_TRUE (rig.router.addConnection (100, 0, Rig::bigId, 0));

    const auto in = rig.audioMenu (100, 0, Side::input);
    EXPECT_FALSE (find (in, "Mic")->ticked);
    EXPECT_TRUE (find (in, "Guitar")->ticked);
    // A processor's entry is ticked as soon as one of its channels is, so the connection can be
    // seen without opening the sub-menu.
    EXPECT_TRUE (find (in, "Reverb")->ticked);
    EXPECT_FALSE (find (in, "Reverb")->subItems[0].ticked);
    EXPECT_TRUE (find (in, "Reverb")->subItems[1].ticked);
    EXPECT_FALSE (find (in, "Big")->ticked);

    const auto out = rig.audioMenu (100, 0, Side::output);
    EXPECT_TRUE (find (out, "Main L")->ticked);
    EXPECT_FALSE (find (out, "Main R")->ticked);
    EXPECT_TRUE (find (out, "Big")->ticked);
    EXPECT_TRUE (find (out, "Big")->subItems[0].ticked);
    EXPECT_FALSE (find (out, "Reverb")->ticked);

    // Another channel of the same node sees none of them.
    const auto otherChannel = rig.audioMenu (100, 1, Side::input);
    EXPECT_FALSE (find (otherChannel, "Guitar")->ticked);
    EXPECT_FALSE (find (otherChannel, "Reverb")->ticked);
}

TEST (RoutingMenus, ProcessorsThatWouldCloseALoopAreDisabled)
{
    Rig rig;
    ASSERT_TRUE (rig.router.addConnection (100, 0, 200, 0));    // Delay feeds Reverb

    // Reverb as a source for Delay, or Delay as a target for Reverb, would close a loop.
    EXPECT_FALSE (find (rig.audioMenu (100, 0, Side::input), "Reverb")->enabled);
    // Delay already feeds Reverb, and a further wire in the same direction closes no loop.
    EXPECT_TRUE (find (rig.audioMenu (100, 0, Side::output), "Reverb")->enabled);
    EXPECT_FALSE (find (rig.audioMenu (200, 0, Side::output), "Delay")->enabled);
    EXPECT_TRUE (find (rig.audioMenu (200, 0, Side::input), "Delay")->enabled);
}

TEST (RoutingMenus, HardwareOnlyMenusOfferTheDeviceChannelsAlone)
{
    Rig rig;

    EXPECT_EQ (texts (rig.audioMenu (100, 0, Side::input, Offer::hardwareOnly)),
               juce::StringArray ({ "Not Connected", "Hardware Inputs", "Mic", "Guitar" }));
    EXPECT_EQ (texts (rig.audioMenu (100, 0, Side::output, Offer::hardwareOnly)),
               juce::StringArray ({ "Not Connected", "Hardware Outputs", "Main L", "Main R" }));
}

TEST (RoutingMenus, NoHardwareSectionWhenTheDeviceHasNoChannels)
{
    // A router without an audio device, so its hardware nodes offer no channels and the section
    // header has to go as well.
    Router router (nullptr);
    RoutingMenus menus (router);
    auto p = std::make_unique<RouterTest::Processor> (2, 2);
    p->setName ("Delay", false);
    router.addNode (std::move (p), 100);

    juce::PopupMenu menu;
    menus.fillAudioRoutingMenu (menu, 100, 0, Side::input, Offer::hardwareOnly);
    EXPECT_EQ (texts (walk (menu)), juce::StringArray ({ "Not Connected" }));

    // Nor when the device nodes are gone altogether.
    router.clear();
    juce::PopupMenu empty;
    // The node asked about is gone too. The menu must still be built, with the plugin header and
    // nothing under it.
    menus.fillAudioRoutingMenu (empty, 100, 0, Side::output, Offer::everything);
    EXPECT_EQ (texts (walk (empty)), juce::StringArray ({ "Not Connected", "Other Plugins" }));
}

TEST (RoutingMenus, MidiMenusListProcessorsAbove160ThatCarryMidi)
{
    Rig rig;
    // One processor without MIDI and one that just receives it: the first appears on neither side,
    // the second on the output side alone.
    rig.add (300, "Audio Only", 2, 2, false, false);
    rig.add (301, "Receiver", 2, 2, true, false);

    const auto in = rig.midiMenu (100, Side::input);
    // The MIDI devices at 10 and 64 and Cues at 159 lie below the limit and stay out. The space at
    // the end belongs to the item text.
    EXPECT_EQ (texts (in), juce::StringArray ({ "Other Plugins", "Reverb MIDI Output ", "Big MIDI Output " }));
    EXPECT_TRUE (in[0].header);
    // A MIDI item carries the node id directly, with no position or channel packed into it.
    EXPECT_EQ (in[1].id, 200);
    EXPECT_EQ (RoutingMenus::nodeIdFromMidiMenuItem (in[2].id), Rig::bigId);

    const auto out = rig.midiMenu (100, Side::output);
    EXPECT_EQ (texts (out), juce::StringArray ({ "Other Plugins", "Reverb MIDI Input ", "Big MIDI Input ",
                                                 "Receiver MIDI Input " }));
    EXPECT_EQ (out[3].id, 301);
}

TEST (RoutingMenus, MidiMenusTickFromTheGraphOrTheStoredPatch)
{
    Rig rig;
    ASSERT_TRUE (rig.router.addConnection (200, midi, 100, midi));

    auto in = rig.midiMenu (100, Side::input);
    EXPECT_TRUE (find (in, "Reverb MIDI Output ")->ticked);
    EXPECT_TRUE (find (in, "Reverb MIDI Output ")->enabled);
    EXPECT_FALSE (find (in, "Big MIDI Output ")->ticked);

    // Reverb feeds Delay: Delay's MIDI cannot go back to Reverb.
    EXPECT_FALSE (find (rig.midiMenu (100, Side::output), "Reverb MIDI Input ")->enabled);
    EXPECT_TRUE (find (rig.midiMenu (100, Side::output), "Big MIDI Input ")->enabled);

    // A stored patch given to the menu replaces the graph as the source of the ticks. It holds a
    // wire from Big, while the live graph still has the one from Reverb.
    PatchContainer stored;
    stored.addConnection (Rig::bigId, midi, 100, midi);

    in = rig.midiMenu (100, Side::input, &stored);
    EXPECT_FALSE (find (in, "Reverb MIDI Output ")->ticked);
    EXPECT_TRUE (find (in, "Big MIDI Output ")->ticked);
}

//==============================================================================
TEST (RoutingMenus, OutputChoicesReplaceAddOrToggleTargets)
{
    // Without a modifier, a pin that has one target gets the chosen one instead, and choosing that
    // same target again changes nothing. With Shift or Ctrl held, or with two targets already
    // there, the choice is toggled: added when missing, removed when present.
    checkChoices (Side::output, {
        { "first target", {}, 0, 200, 1, { { 100, 0, 200, 1 } } },
        { "second target replaces", { { 100, 0, 2, 0 } }, 0, 200, 0, { { 100, 0, 200, 0 } } },
        { "shift adds", { { 100, 0, 2, 0 } }, juce::ModifierKeys::shiftModifier, 200, 0,
          { { 100, 0, 2, 0 }, { 100, 0, 200, 0 } } },
        { "ctrl adds", { { 100, 0, 2, 0 } }, juce::ModifierKeys::ctrlModifier, 200, 0,
          { { 100, 0, 2, 0 }, { 100, 0, 200, 0 } } },
        { "shift toggles off", { { 100, 0, 2, 0 } }, juce::ModifierKeys::shiftModifier, 2, 0, {} },
        { "two targets: choice toggles off", { { 100, 0, 2, 0 }, { 100, 0, 200, 0 } }, 0, 2, 0,
          { { 100, 0, 200, 0 } } },
        { "two targets: choice adds", { { 100, 0, 2, 0 }, { 100, 0, 200, 0 } }, 0, 2, 1,
          { { 100, 0, 2, 0 }, { 100, 0, 2, 1 }, { 100, 0, 200, 0 } } },
        { "same single target stays", { { 100, 0, 2, 0 } }, 0, 2, 0, { { 100, 0, 2, 0 } } },
        { "other channels untouched", { { 100, 1, 2, 1 } }, 0, 2, 0, { { 100, 0, 2, 0 }, { 100, 1, 2, 1 } } },
    });
}

TEST (RoutingMenus, InputChoicesReplaceAddOrToggleSources)
{
    // The same rules seen from the other end, where the menu's pin is the destination and the
    // chosen pin the source.
    checkChoices (Side::input, {
        { "first source", {}, 0, 1, 1, { { 1, 1, 100, 0 } } },
        { "second source replaces", { { 1, 0, 100, 0 } }, 0, 200, 1, { { 200, 1, 100, 0 } } },
        { "shift adds", { { 1, 0, 100, 0 } }, juce::ModifierKeys::shiftModifier, 200, 1,
          { { 1, 0, 100, 0 }, { 200, 1, 100, 0 } } },
        { "ctrl toggles off", { { 1, 0, 100, 0 } }, juce::ModifierKeys::ctrlModifier, 1, 0, {} },
        { "two sources: choice toggles off", { { 1, 0, 100, 0 }, { 200, 1, 100, 0 } }, 0, 200, 1,
          { { 1, 0, 100, 0 } } },
        { "two sources: choice adds", { { 1, 0, 100, 0 }, { 200, 1, 100, 0 } }, 0, 159, 0,
          { { 1, 0, 100, 0 }, { 159, 0, 100, 0 }, { 200, 1, 100, 0 } } },
    });
}

TEST (RoutingMenus, ChoosingAnItemOfABuiltMenuMakesThatConnection)
{
    Rig rig;

    const auto in = rig.audioMenu (200, 1, Side::input);
    EXPECT_TRUE (rig.menus.handleInputMenuResult (200, 1, find (in, "Guitar")->id));
    // The ids from the menu built above still hold after the first choice, because connecting
    // moves no node in the list. Guitar was the one source, so Delay's second output takes its
    // place.
    EXPECT_TRUE (rig.menus.handleInputMenuResult (200, 1, find (in, "Delay")->subItems[1].id));   // replaces

    const auto out = rig.audioMenu (200, 0, Side::output);
    EXPECT_TRUE (rig.menus.handleOutputMenuResult (200, 0, find (out, "Main R")->id));

    EXPECT_EQ (rig.wires(), (std::set<Wire> { { 100, 1, 200, 1 }, { 200, 0, 2, 1 } }));
}

TEST (RoutingMenus, NotConnectedEmptiesThePinIsolatedTargetsIncluded)
{
    Rig rig;
    // Isolating Reverb must not shield the wire that leads to it from being removed.
    rig.reverb->setIsolated (true, false);
    ASSERT_TRUE (rig.router.addConnection (100, 0, 2, 0));
    ASSERT_TRUE (rig.router.addConnection (100, 0, 200, 0));
    ASSERT_TRUE (rig.router.addConnection (100, 1, 200, 1));
    ASSERT_TRUE (rig.router.addConnection (1, 0, 100, 0));
    ASSERT_TRUE (rig.router.addConnection (159, 0, 100, 0));

    EXPECT_TRUE (rig.menus.handleOutputMenuResult (100, 0, RoutingMenus::notConnectedId));
    // A negative result clears the pin just as notConnectedId does, although the decoder finds no
    // node for it.
    EXPECT_TRUE (rig.menus.handleInputMenuResult (100, 0, -5));
    // The wire from Delay's channel 1 stays, as only channel 0 was emptied.
    EXPECT_EQ (rig.wires(), (std::set<Wire> { { 100, 1, 200, 1 } }));
    EXPECT_GT (rig.changes(), 0);
}

TEST (RoutingMenus, NothingChosenAndStaleIdsChangeNothing)
{
    Rig rig;
    ASSERT_TRUE (rig.router.addConnection (100, 0, 2, 0));
    ASSERT_TRUE (rig.router.addConnection (1, 0, 100, 0));
    const auto before = rig.wires();

    // An id built before the last node was removed now points past the end of the list;
    // the others name no node or a channel the node does not have.
    const int stale = rig.itemId (Rig::bigId, 0);
    rig.router.removeNode (Rig::bigId);

    for (int id : { 0, stale, RoutingMenus::makeMenuItemId (0x7fff, 0), RoutingMenus::makeMenuItemId (3, 0x7ff) })
    {
        SCOPED_TRACE (id);
        EXPECT_FALSE (rig.menus.handleOutputMenuResult (100, 0, id));
        EXPECT_FALSE (rig.menus.handleInputMenuResult (100, 0, id));
        EXPECT_EQ (rig.wires(), before);
    }
}

TEST (RoutingMenus, AChoiceThatWouldCloseALoopKeepsTheOldConnection)
{
    Rig rig;
    ASSERT_TRUE (rig.router.addConnection (100, 0, 200, 0));   // Delay feeds Reverb
    ASSERT_TRUE (rig.router.addConnection (1, 0, 100, 0));
    ASSERT_TRUE (rig.router.addConnection (200, 0, 2, 0));
    const auto before = rig.wires();

    // The pin already has one source, so a plain choice would replace it. The loop has to be
    // noticed before the old wire is given up, or the pin would end up empty.
    EXPECT_FALSE (rig.menus.handleInputMenuResult (100, 0, rig.itemId (200, 0)));
    // The same from the output side: Reverb keeps its wire to the hardware when Delay is refused
    // as its target.
    EXPECT_FALSE (rig.menus.handleOutputMenuResult (200, 0, rig.itemId (100, 1)));
    EXPECT_FALSE (rig.menus.handleOutputMenuResult (100, 1, rig.itemId (100, 0)));   // itself
    EXPECT_EQ (rig.wires(), before);
}
