/*
 * Checks what RoutingTexts says about a pin: the name of the other end for one connection, a count
 * for several, "Not Connected" for none, and an empty text when the other end cannot be named. A
 * test builds a Rig, wires its router or fills a PatchContainer, then asks by node, channel and
 * side. Connections come from the container when one is passed, but names still come from the
 * router's nodes. Channels count from 0 in the calls and from 1 in the texts.
 */
#include <gtest/gtest.h>

#include "engine/AudioHardwareProcessor.h"
#include "engine/LabelledStereoRouter.h"
#include "engine/MidiInputDevice.h"
#include "engine/MidiOutputDevice.h"
#include "engine/PatchContainer.h"
#include "engine/Router.h"
#include "engine/RouterTestProcessors.h"
#include "engine/RoutingTexts.h"

#include <vector>

namespace
{
    // Used as the channel at both ends, it makes a MIDI wire through the same calls that make
    // audio wires.
    constexpr int midi = Router::midiChannel;
    using Side = RoutingTexts::Side;

    /** Labelled two-in, two-out device nodes, MIDI device nodes "Keys" (10) and "Synth"
        (64), a twelve-channel "Delay" (100) and a stereo "Reverb" (200). */
    struct Rig : LabelledStereoRouter
    {
        Rig()
        {
            auto in = std::make_unique<MidiInputDevice> (MidiDeviceProcessor::noPort);
            in->setLabel ("Keys");
            router.addNode (std::move (in), 10);

            auto out = std::make_unique<MidiOutputDevice> (MidiDeviceProcessor::noPort);
            out->setLabel ("Synth");
            router.addNode (std::move (out), 64);

            add (100, "Delay", 12, 12);
            add (200, "Reverb", 2, 2);
        }

        // The id goes to the processor and to the router, so that both know the node by the same
        // number.
        void add (juce::uint32 id, const juce::String& name, int ins, int outs)
        {
            auto p = std::make_unique<RouterTest::Processor> (ins, outs);
            p->setId (id);
            p->setName (name, false);
            router.addNode (std::move (p), id);
        }

        // ASSERT_TRUE returns from this helper only: a refused wire fails the test, but the test
        // goes on with its later checks.
        void connect (juce::uint32 s, int sc, juce::uint32 d, int dc)
        {
            ASSERT_TRUE (router.addConnection (s, sc, d, dc));
        }

        // Initialised before the constructor's body adds the nodes, so names have to be looked up
        // when a text is asked for, not when this is built.
        RoutingTexts texts { router };
    };
}

TEST (RoutingTexts, ChannelNumbersUnderTenGetALeadingZero)
{
    struct Case { int number; const char* text; };
    // Padding is to two digits: 9 becomes "09" while 64 and 4096 stay as they are. A negative
    // number gets no zero, although it is under ten.
    for (auto c : { Case { 0, "00" }, Case { 1, "01" }, Case { 9, "09" }, Case { 10, "10" },
                    Case { 64, "64" }, Case { 4096, "4096" }, Case { -3, "-3" } })
    {
        SCOPED_TRACE (c.number);
        EXPECT_EQ (RoutingTexts::formatChannelNumber (c.number), c.text);
    }
}

TEST (RoutingTexts, AudioTextsNameASingleConnectionAndCountSeveral)
{
    struct Wire { juce::uint32 s; int sc; juce::uint32 d; int dc; };
    struct Check { juce::uint32 node; int channel; Side side; const char* text; };
    struct Case { const char* name; std::vector<Wire> wires; std::vector<Check> checks; };

    // In the first case the wire { 100, 9, 200, 1 } leaves the Delay's channel 9, so input 1 of
    // the Reverb reads "Delay Out 10". Device pins read as their label alone, with no "In" or
    // "Out" and no number.
    const Case cases[] = {
        { "an input names its single source",
          { { 1, 1, 200, 0 }, { 100, 9, 200, 1 }, { 100, 1, 2, 0 } },
          { { 200, 0, Side::input, "Guitar" },
            { 200, 1, Side::input, "Delay Out 10" },
            { 2, 0, Side::input, "Delay Out 02" },
            { 100, 0, Side::input, "Not Connected" } } },
        { "an output names its single target",
          { { 100, 0, 2, 1 }, { 100, 1, 200, 0 }, { 1, 0, 100, 11 } },
          { { 100, 0, Side::output, "Main R" },
            { 100, 1, Side::output, "Reverb In 01" },
            { 1, 0, Side::output, "Delay In 12" },
            { 100, 2, Side::output, "Not Connected" } } },
        { "several connections are counted",
          { { 1, 0, 200, 0 }, { 100, 3, 200, 0 }, { 100, 4, 200, 0 }, { 200, 1, 2, 0 }, { 200, 1, 2, 1 } },
          { { 200, 0, Side::input, "Summed from 3 sources" },
            { 200, 1, Side::output, "Split to 2 destinations" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new rig for each case, as wires left from the case before would change the counts.
        Rig rig;

        for (const auto& w : c.wires)
            rig.connect (w.s, w.sc, w.d, w.dc);

        for (const auto& check : c.checks)
            EXPECT_EQ (rig.texts.getAudioConnectionText (check.node, check.channel, check.side), check.text)
                << "node " << check.node << " channel " << check.channel;
    }
}

TEST (RoutingTexts, StoredPatchIsCountedInPlaceOfTheGraph)
{
    Rig rig;
    rig.connect (1, 0, 200, 0);     // the graph disagrees with the stored patch

    PatchContainer stored;
    stored.addConnection (100, 4, 200, 0);
    stored.addConnection (200, 1, 2, 0);
    stored.addConnection (200, 1, 100, 0);
    stored.addConnection (100, 0, 200, 1);

    // The stored wire starts at channel 4, hence "Out 05". Read from the graph, the same pin would
    // name the device input wired to it above.
    EXPECT_EQ (rig.texts.getAudioConnectionText (200, 0, Side::input, &stored), "Delay Out 05");
    EXPECT_EQ (rig.texts.getAudioConnectionText (200, 1, Side::output, &stored), "Split to 2 destinations");
    EXPECT_EQ (rig.texts.getAudioConnectionText (100, 0, Side::output, &stored), "Reverb In 02");
    // The graph does have a wire from this pin, so this answer shows that the two sources are not
    // merged.
    EXPECT_EQ (rig.texts.getAudioConnectionText (1, 0, Side::output, &stored), "Not Connected");
}

TEST (RoutingTexts, MissingOrForeignNodesGiveEmptyText)
{
    Rig rig;

    PatchContainer stored;
    stored.addConnection (999, 0, 200, 0);      // a node that is not in the graph
    stored.addConnection (10, 0, 200, 1);       // a MIDI device node on an audio pin
    stored.addConnection (200, 0, 1, 0);        // into the device input node

    // Each of these pins has one stored wire, so the text is not "Not Connected". It is empty
    // because no name can be given for the wire's other end.
    EXPECT_EQ (rig.texts.getAudioConnectionText (200, 0, Side::input, &stored), "");
    EXPECT_EQ (rig.texts.getAudioConnectionText (200, 1, Side::input, &stored), "");
    EXPECT_EQ (rig.texts.getAudioConnectionText (200, 0, Side::output, &stored), "");
}

TEST (RoutingTexts, MidiTextsNameDevicesAndProcessors)
{
    Rig rig;
    // The wires make a chain: Keys, Delay, Reverb, Synth. Device nodes read as their bare label,
    // processors with "MIDI In" or "MIDI Out" after the name.
    rig.connect (10, midi, 100, midi);
    rig.connect (100, midi, 200, midi);
    rig.connect (200, midi, 64, midi);

    EXPECT_EQ (rig.texts.getMidiConnectionText (100, Side::input), "Keys");
    EXPECT_EQ (rig.texts.getMidiConnectionText (200, Side::input), "Delay MIDI Out");
    EXPECT_EQ (rig.texts.getMidiConnectionText (100, Side::output), "Reverb MIDI In");
    EXPECT_EQ (rig.texts.getMidiConnectionText (200, Side::output), "Synth");
    EXPECT_EQ (rig.texts.getMidiConnectionText (64, Side::output), "Not Connected");

    // Reverb now hears both Delay and Keys, and Delay feeds both Reverb and Synth. The MIDI count
    // speaks of "targets" where the audio count speaks of "destinations".
    rig.connect (10, midi, 200, midi);
    rig.connect (100, midi, 64, midi);
    EXPECT_EQ (rig.texts.getMidiConnectionText (200, Side::input), "Summed from 2 sources");
    EXPECT_EQ (rig.texts.getMidiConnectionText (100, Side::output), "Split to 2 targets");

    PatchContainer stored;
    stored.addConnection (10, midi, 999, midi);
    stored.addConnection (200, midi, 10, midi);     // a MIDI input device as a target
    // The node asked about may be missing from the graph, since only the other end has to be
    // named.
    EXPECT_EQ (rig.texts.getMidiConnectionText (999, Side::input, &stored), "Keys");
    EXPECT_EQ (rig.texts.getMidiConnectionText (10, Side::output, &stored), "");
    EXPECT_EQ (rig.texts.getMidiConnectionText (200, Side::output, &stored), "");
}
