// The chain head box, the plug-in strip and the plug-in box on real chains of our test
// plug-ins, and the delay-compensation selector.

#include "app/DataModuleTestRig.h"

#include "app/UiComponent.h"
#include "engine/MeterSource.h"
#include "engine/ProcessorChain.h"
#include "engine/ProcessorTestDoubles.h"
#include "engine/VirtualAudioDeviceType.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/CorvaneLook.h"
#include "ui/IconButton.h"
#include "ui/MeterUpdater.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/PluginWindowMeter.h"
#include "ui/ThemeColours.h"
#include "views/ChainAreaComp.h"
#include "views/ChainInputBox.h"
#include "views/ChainPlugBox.h"
#include "views/ChainViewComp.h"
#include "views/DelayCompSelector.h"

#if CORVANE_HAVE_TEST_PLUGINS
 #include "TestPluginPaths.h"
#endif

using namespace DataModuleTestRig;

namespace
{
    using ChainBoxTest = SettingsFolderTest;

    // Looks through the direct children only, and the first one with the name decides. An absent
    // name records a non-fatal failure and gives null, so the test runs on past it; a child of
    // another type gives null with no failure recorded. Callers that use the result more than once
    // therefore assert on it first.
    template <typename Type = juce::Component>
    Type* child (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                return dynamic_cast<Type*> (c);

        ADD_FAILURE() << "no child " << name;
        return nullptr;
    }

    /** A real click: the button's own click path, delivered by the message loop. */
    void click (juce::Button& button)
    {
        // JUCE calls onClick after the button's own listeners, so once the flag is true the box or
        // panel has already handled the click, and callers may check results at once. Whatever
        // onClick held before is lost.
        bool clicked = false;
        button.onClick = [&clicked] { clicked = true; };
        // triggerClick only posts a message, so nothing has happened when it returns; the pump on
        // the next line delivers it.
        button.triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return clicked; }));
        // The lambda refers to the local flag, so it must come off the button before this function
        // returns.
        button.onClick = nullptr;
    }

    // Calls the component's own paint and nothing else: children such as bars, buttons and labels
    // stay out of the image. The pixel checks rest on this. The image has no alpha channel, so
    // colours read back as fully opaque 0xff values.
    juce::Image paintOf (juce::Component& c)
    {
        juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paint (g);
        return image;
    }

    // Collecting the rectangles into an array lets one comparison cover the number of bars, their
    // order and their bounds.
    juce::Array<juce::Rectangle<int>> boundsOf (const juce::OwnedArray<BarMeter>& bars)
    {
        juce::Array<juce::Rectangle<int>> result;

        for (auto* b : bars)
            result.add (b->getBounds());

        return result;
    }

    // The left edges only, for layouts whose top, width and height are checked bar by bar.
    juce::Array<int> xsOf (const juce::OwnedArray<BarMeter>& bars)
    {
        juce::Array<int> result;

        for (auto* b : bars)
            result.add (b->getX());

        return result;
    }

    // An event for handing straight to a mouse handler, with no message loop in between. The point
    // (80, 60) lies inside the 164 by 111 plug-in box, and the component is both the event's
    // target and its originator. Pass 2 as clicks for a double-click.
    juce::MouseEvent mouseEvent (juce::Component& c, juce::ModifierKeys mods, int clicks = 1)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 80.0f, 60.0f }, mods, 1.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), { 80.0f, 60.0f },
                                 juce::Time::getCurrentTime(), clicks, false);
    }

    /** A chain view's parts on the rig, with the meter timer. */
    struct Views
    {
        // Keeps a reference to the rig, so a test declares its Rig first and its Views after it;
        // the views then go first.
        explicit Views (Rig& r) : rig (r), ui (r.dm) {}

        PluginWindowManager& windows() { return *ui.getPluginWindowManager(); }

        Rig& rig;
        // Declared before the UI, so it is built before it and destroyed after it: meters made or
        // deleted by the UI find the updater alive at both ends.
        MeterUpdater updater;
        UiComponent ui;
    };

    /** Picks the plug-in it was given whenever the chooser opens. */
    struct ChoosingPrompts : ScriptedPrompts
    {
        std::unique_ptr<juce::PluginDescription> choosePlugin (juce::Component&, const juce::Rectangle<int>&) override
        {
            // Counted before the choice is made, so an opening that picks nothing counts too.
            ++opened;
            // Hands out a fresh copy each time, so pick can serve several openings. An empty name
            // stands for a chooser that was dismissed and gives null.
            return pick.name.isEmpty() ? nullptr : std::make_unique<juce::PluginDescription> (pick);
        }

        juce::PluginDescription pick;
        int opened = 0;
    };

    /** A tone into both device inputs: 440 Hz, left at -6 dB, right at -12 dB. */
    struct ToneTap : VirtualAudioDeviceType::Device::Tap
    {
        // Fills all channels of a sample from the same sine value, so left and right stay in phase
        // and differ in level alone. With a peak of 1, channel 0 gets 0.5, which is 20 * log10
        // (0.5) = -6 dB, and each further channel 0.25, or -12 dB.
        void fillInputs (float* const* inputs, int numInputs, int numSamples) override
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto v = (float) std::sin (phase);
                // Moves on once per sample, not once per channel; otherwise two channels would
                // double the pitch and sample different points of the wave. The step assumes a
                // device running at 48000 Hz.
                phase += juce::MathConstants<double>::twoPi * 440.0 / 48000.0;

                for (int ch = 0; ch < numInputs; ++ch)
                    inputs[ch][i] = v * (ch == 0 ? 0.5f : 0.25f);
            }
        }

        void outputsRendered (const float* const*, int, int) override {}

        // Carried from one block to the next, so the tone has no jump at block borders.
        double phase = 0.0;
    };
}

//==============================================================================
TEST (ChainUiCompBase, FollowsOneProcessorAndRefreshesFullyEvenForTheSameOne)
{
    // Records the base class's calls as text, so that both their order and the processor current
    // at that moment can be compared. releaseProcessor logs the pointer it is handed, the two
    // updates log the member.
    struct Part : ChainUiCompBase
    {
        void releaseProcessor (QvProcessorBase* p) override { log.add ("release " + p->getName()); }
        void updateChannels() override { log.add ("channels " + (processor != nullptr ? processor->getName() : "none")); }
        void updateContent() override  { log.add ("content " + (processor != nullptr ? processor->getName() : "none")); }
        juce::StringArray log;
    };

    // Declared outside the block that holds the part, so both processors outlive it and the
    // listener count can still be read after its destructor ran.
    ProcessorTestDoubles::TestProcessor a (nullptr), b (nullptr);
    a.setName ("a", false);
    b.setName ("b", false);

    {
        Part part;
        part.setProcessor (&a);
        part.setProcessor (&a);
        // The second call with the same processor repeats both refreshes, channels before content,
        // but logs no release. The listener count of 1 shows that it did not register twice
        // either.
        EXPECT_EQ (part.log.joinIntoString ("|"), "channels a|content a|channels a|content a");
        EXPECT_EQ (a.getNumProcessorListeners(), 1);

        part.log.clear();
        part.setProcessor (&b);
        // The old processor is released first, while it can still be told apart from the new one;
        // both refreshes then see the new one.
        EXPECT_EQ (part.log.joinIntoString ("|"), "release a|channels b|content b");
        EXPECT_EQ (a.getNumProcessorListeners(), 0);
        EXPECT_EQ (b.getNumProcessorListeners(), 1);

        // The processor's notifications become the two refreshes.
        part.log.clear();
        b.sendProcessorChanged();
        b.sendChannelsChanged();
        b.sendNameChanged();
        // Three notifications give two entries: a processor change refreshes the content, a
        // channel change the channels, and a name change on its own adds nothing here.
        EXPECT_EQ (part.log.joinIntoString ("|"), "content b|channels b");

        part.log.clear();
        part.setProcessor (nullptr);
        // Setting null still runs both refreshes, now with a null member, so every part has to
        // cope with having no processor in them.
        EXPECT_EQ (part.log.joinIntoString ("|"), "release b|channels none|content none");
        EXPECT_EQ (b.getNumProcessorListeners(), 0);
        // Attached once more so that the destructor has a registration to undo; after the null
        // above, the last check would hold without it.
        part.setProcessor (&a);
    }

    EXPECT_EQ (a.getNumProcessorListeners(), 0);   // the destructor stopped listening
}

TEST (ChainInputBoxText, DelayAndChannelFormat)
{
    // The text is samples / rate * 1000 with one decimal: 600 / 48000 gives 12.5 ms, 64 / 48000
    // gives 1.33 and shows 1.3, and a single sample is 0.02 ms and shows 0.0.
    struct Delay { int samples; double rate; const char* text; };

    for (auto c : { Delay { 441, 44100.0, "10.0ms" }, Delay { 0, 44100.0, "0.0ms" }, Delay { 600, 48000.0, "12.5ms" },
                    Delay { 64, 48000.0, "1.3ms" }, Delay { 1, 48000.0, "0.0ms" }, Delay { 48000, 48000.0, "1000.0ms" },
                    Delay { 512, 0.0, "0.0ms" } })   // no device yet: no division by zero
    {
        SCOPED_TRACE (juce::String (c.samples) + " at " + juce::String (c.rate));
        EXPECT_EQ (ChainInputBox::formatDelay (c.samples, c.rate), c.text);
    }

    // One and two channels have letters of their own; any other count in the table, zero included,
    // is shown as the plain number.
    struct Format { int channels; const char* text; };

    for (auto c : { Format { 1, "M" }, Format { 2, "St" }, Format { 4, "4" }, Format { 0, "0" }, Format { 12, "12" } })
        EXPECT_EQ (ChainInputBox::formatChannelCount (c.channels), c.text);
}

#if CORVANE_HAVE_TEST_PLUGINS
//==============================================================================
TEST_F (ChainBoxTest, InputBoxLaysOutBarsPerChannelLayout)
{
    Rig rig;
    Views views (rig);
    auto* chain = rig.chains().createChain ("Head");
    ASSERT_NE (chain, nullptr);

    ChainInputBox box (rig.chains(), views.windows());
    box.setBounds (0, 0, 132, 111);
    box.setProcessor (chain);

    using Set = juce::AudioChannelSet;

    // One channel layout with the bars it must give: the left edge of each bar and the shared
    // width per side. disc is the text for the first input bus alone, not for all inputs.
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        juce::Array<int> inputX;
        int inputWidth;
        juce::Array<int> outputX;
        int outputWidth;
        const char* disc;
    };

    // One set per bus, the main bus first; a second input set makes the side chain.
    auto layout = [] (juce::Array<Set> ins, juce::Array<Set> outs)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses = ins;
        l.outputBuses = outs;
        return l;
    };

    // Inputs start at x = 1 and share 24 pixels: one bar of 24, two of 12 or four of 6. The side
    // chain's bus stands 2 pixels apart, so its bars are at 15 and 21, where the quad bus has 13
    // and 19. Outputs end at x = 129: two bars of 12 start at 129 - 24 = 105, and nine bars of 3
    // at 129 - 27 = 102.
    const Case cases[] =
    {
        { "mono",        layout ({ Set::mono() }, { Set::mono() }),                  { 1 },            24, { 105 },        24, "M" },
        { "stereo",      layout ({ Set::stereo() }, { Set::stereo() }),              { 1, 13 },        12, { 105, 117 },   12, "St" },
        { "side chain",  layout ({ Set::stereo(), Set::stereo() }, { Set::stereo() }), { 1, 7, 15, 21 }, 6, { 105, 117 }, 12, "St" },
        { "quad in, nine out", layout ({ Set::discreteChannels (4) }, { Set::discreteChannels (9) }),
                                                                                     { 1, 7, 13, 19 },  6,
                                                                                     { 102, 105, 108, 111, 114, 117, 120, 123, 126 }, 3, "4" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        chain->applyChannelLayout (c.layout);   // channelsChanged rebuilds the bars

        // Comparing whole arrays also checks the number of bars, which the loops below rely on:
        // over an empty list they would check nothing.
        EXPECT_EQ (xsOf (box.getMeters().inputBars), c.inputX);
        EXPECT_EQ (xsOf (box.getMeters().outputBars), c.outputX);

        // The left edge is set to 0 on purpose, as it was compared above; what remains is the top,
        // the width and the height.
        for (auto* bar : box.getMeters().inputBars)
            EXPECT_EQ (bar->getBounds().withX (0), juce::Rectangle<int> (0, 54, c.inputWidth, 55));

        for (auto* bar : box.getMeters().outputBars)
            EXPECT_EQ (bar->getBounds().withX (0), juce::Rectangle<int> (0, 54, c.outputWidth, 55));

        for (int k = 0; k < box.getMeters().inputBars.size(); ++k)
        {
            // Channel numbers run on across the buses: with the side chain, the second bus has
            // bars 2 and 3, although the layout sets them apart.
            EXPECT_EQ (box.getMeters().inputBars[k]->getChannel(), k);
            EXPECT_EQ (box.getMeters().inputBars[k]->getNumSegments(), 17);
            EXPECT_FALSE (box.getMeters().inputBars[k]->isHoldingClipUntilClicked());
        }

        // The disc: its text is drawn in light grey inside (29, 58, 19, 19).
        const auto image = paintOf (box);
        // Counting bright pixels shows that some text was drawn, not which one. The text itself is
        // checked through the formatting function below.
        int greyPixels = 0;

        for (int y = 58; y < 77; ++y)
            for (int x = 29; x < 48; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    ++greyPixels;

        EXPECT_GT (greyPixels, 5);
        // Only bus 0 counts for the disc: the side chain case has four input channels in all and
        // still expects "St".
        EXPECT_EQ (ChainInputBox::formatChannelCount (chain->getBus (true, 0)->getNumberOfChannels()), c.disc);
    }

    // Two inputs to one: the first bar goes, the other is renumbered to channel 0.
    auto* second = box.getMeters().inputBars[1];
    // The last case left four input bars. Going to stereo first gives exactly two, and the pointer
    // is fetched again because bars leave from the front: the bar at index 1 of four is not the
    // one at index 1 of two.
    chain->applyChannelLayout (layout ({ Set::stereo() }, { Set::stereo() }));
    second = box.getMeters().inputBars[1];
    chain->applyChannelLayout (layout ({ Set::mono() }, { Set::stereo() }));
    ASSERT_EQ (box.getMeters().inputBars.size(), 1);
    // Comparing pointers shows that the surviving bar object was kept and not built anew, so its
    // channel number had to change from 1 to 0.
    EXPECT_EQ (box.getMeters().inputBars[0], second);
    EXPECT_EQ (second->getChannel(), 0);
}

TEST_F (ChainBoxTest, InputBoxButtonsCallTheChainAndShowOnlyWhatItReports)
{
    Rig rig;
    Views views (rig);
    auto* chain = rig.chains().createChain ("Head");
    auto* other = rig.chains().createChain ("Other");
    ASSERT_TRUE (chain != nullptr && other != nullptr);
    // One plug-in inside the chain under test and one in another chain, so that the isolate and
    // MIDI checks can tell what a click reaches and what it must leave alone.
    auto* member = rig.loadIntoChain (rig.gain(), *chain);
    auto* outside = rig.loadIntoChain (rig.gain(), *other);
    ASSERT_TRUE (member != nullptr && outside != nullptr);

    ChainInputBox box (rig.chains(), views.windows());
    box.setBounds (0, 0, 132, 111);
    box.setProcessor (chain);

    // state asks the chain, never the button, so a button that merely changes its look does not
    // pass.
    struct Case { const char* button; std::function<bool()> state; };

    const Case cases[] =
    {
        { "powerButton",     [&] { return chain->isProcessingEnabled(); } },
        { "bypassButton",    [&] { return chain->isBypassed(); } },
        { "audioMuteButton", [&] { return chain->isAudioMuted(); } },
        { "midiMuteButton",  [&] { return chain->isMidiMuted(); } },
        { "isolateButton",   [&] { return chain->isIsolated(); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        auto* button = child<juce::Button> (box, c.button);
        ASSERT_NE (button, nullptr);
        // The button must not flip itself on a click. If it did, its toggle state could look right
        // even when the chain had refused or missed the change.
        EXPECT_FALSE (button->getClickingTogglesState());
        // Checked relative to the starting state, as not all of these need to start out off. The
        // second click puts the state back, so each case starts from the same chain.
        const auto before = c.state();
        EXPECT_EQ (button->getToggleState(), before);

        click (*button);
        EXPECT_EQ (c.state(), ! before);
        EXPECT_EQ (button->getToggleState(), ! before);

        click (*button);
        EXPECT_EQ (c.state(), before);
        EXPECT_EQ (button->getToggleState(), before);
    }

    // The state shown is the chain's: a change made elsewhere shows too.
    chain->setBypassed (true, false);
    // Read straight after the call with no message loop in between, so the box has to refresh
    // within the chain's notification.
    EXPECT_TRUE (child<juce::Button> (box, "bypassButton")->getToggleState());
    chain->setBypassed (false, false);

    // Isolate takes the chain's plug-ins along.
    click (*child<juce::Button> (box, "isolateButton"));
    EXPECT_TRUE (chain->isIsolated());
    EXPECT_TRUE (member->isIsolated());
    EXPECT_FALSE (outside->isIsolated());
    click (*child<juce::Button> (box, "isolateButton"));
    EXPECT_FALSE (member->isIsolated());

    // Ctrl-click on MIDI mute: only this chain and its plug-ins keep MIDI.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::ctrlModifier;
    // A triggered click takes its modifier keys from this global value when the message is
    // delivered, not when it is posted. It has to stay set until click returns and is cleared
    // right after, or the later clicks would count as ctrl-clicks too.
    click (*child<juce::Button> (box, "midiMuteButton"));
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_FALSE (chain->isMidiMuted());
    EXPECT_FALSE (member->isMidiMuted());
    EXPECT_TRUE (other->isMidiMuted());
    EXPECT_TRUE (outside->isMidiMuted());

    // The name: a confirmed edit renames once, with notification.
    int renames = 0;
    // A local struct cannot use the test's local variables, so it counts through a pointer. That
    // pointer must be set before the listener is registered.
    struct Names : qvProcessorListener
    {
        void processorChanged (QvProcessorBase*) override {}
        void nameChanged (QvProcessorBase*) override { ++*count; }
        int* count;
    } names;
    names.count = &renames;
    chain->addProcessorListener (&names);

    auto* label = child<juce::Label> (box, "chainNameLabel");
    // Opens the label's text editor as a user's edit would. The false given to hideEditor below
    // means that the typed text is not discarded, so it is committed.
    label->showEditor();
    ASSERT_NE (label->getCurrentTextEditor(), nullptr);
    label->getCurrentTextEditor()->setText ("Vocals", false);
    label->hideEditor (false);
    EXPECT_EQ (chain->getName(), "Vocals");
    // Exactly one: neither the typing nor the label's refresh after the rename may set the name a
    // second time.
    EXPECT_EQ (renames, 1);
    EXPECT_EQ (label->getText(), "Vocals");
    // The listener lives on this test's stack and goes before the chain does, so it must be taken
    // off here.
    chain->removeProcessorListener (&names);
}

TEST_F (ChainBoxTest, InputBoxPaintsSelectionColourBarAndDelayField)
{
    Rig rig;
    Views views (rig);
    auto* chain = rig.chains().createChain ("Head");
    ASSERT_NE (chain, nullptr);
    chain->setColour (juce::Colour (0xff3366cc));

    // Declared before the box, so it outlives it.
    OrvelleLookAndFeel look;
    ChainInputBox box (rig.chains(), views.windows());
    box.setLookAndFeel (&look);
    box.setBounds (0, 0, 132, 111);

    EXPECT_EQ (paintOf (box).getPixelAt (60, 20).getARGB(), 0xff363636u);   // no chain: background only
    box.setProcessor (chain);

    struct Sample { int x, y; juce::uint32 argb; };
    // Paints once per call and reads all samples from that image. As the paint is direct, state
    // changes show without waiting for a repaint.
    auto check = [&] (std::initializer_list<Sample> samples)
    {
        const auto image = paintOf (box);

        for (auto s : samples)
        {
            SCOPED_TRACE (juce::String (s.x) + ", " + juce::String (s.y));
            EXPECT_EQ (image.getPixelAt (s.x, s.y).getARGB(), s.argb);
        }
    };

    // The colour of the translucent field over a given background: black at alpha 0x2d, about 18
    // percent. Over 0x36 (54) each channel comes out near 44, so the field darkens the selected
    // and the unselected background differently.
    const auto shade = [] (juce::uint32 background) { return juce::Colour (background).overlaidWith (juce::Colour (0x2d000000)).getARGB(); };

    // Not selected, "No Delay": one translucent field, no group patch.
    check ({ { 60, 20, 0xff3366cc }, { 0, 60, 0xff363636 }, { 101, 107, shade (0xff363636) }, { 27, 84, shade (0xff363636) } });

    // Selecting changes two things that are sampled below: the left edge turns blue, and the
    // background goes from 0x36 to the lighter 0x56, which also shifts the shaded field.
    views.windows().getPluginSelection().selectOnly (chain);
    check ({ { 0, 60, juce::Colour (ThemeColours::blue).getARGB() }, { 5, 100, 0xff565656 }, { 101, 107, shade (0xff565656) } });
    views.windows().getPluginSelection().deselectAll();

    // Time-align group 10: the patch has accent colour 10 (modulo 9, index 1).
    chain->setDelayMode (ProcessorChain::adcGroupDelay);
    chain->setAdcGroup (10);
    // The patch covers (101, 107) while (27, 84) keeps the translucent field, so the group colour
    // fills only a part of it.
    check ({ { 101, 107, look.getAccentColour (10).getARGB() }, { 27, 84, shade (0xff363636) } });
    // The check above takes its colour from the look and would follow a change there; this literal
    // pins the palette entry itself.
    EXPECT_EQ (look.getAccentColour (10).getARGB(), 0xfffcb150u);
    EXPECT_TRUE (child<juce::Button> (box, "delayButton")->getToggleState());

    chain->setDelayMode (ProcessorChain::noDelay);
    // The group is still 10 here, so it is the mode, not the group number, that decides whether
    // the patch is drawn.
    check ({ { 101, 107, shade (0xff363636) } });
    EXPECT_FALSE (child<juce::Button> (box, "delayButton")->getToggleState());
    // JUCE wants no component to refer to a look when that is destroyed, so it is detached while
    // both still exist.
    box.setLookAndFeel (nullptr);
}

TEST_F (ChainBoxTest, InputBoxShowsTheChainDelay)
{
    Rig rig;
    Views views (rig);
    auto* chain = rig.chains().createChain ("Head");
    ASSERT_NE (chain, nullptr);
    auto* latency = rig.loadIntoChain (rig.describe ("VST3", TestPluginPaths::latencyVst3), *chain);
    ASSERT_NE (latency, nullptr);

    // No bounds are set, as the test reads texts and images of the children and paints nothing.
    ChainInputBox box (rig.chains(), views.windows());
    box.setProcessor (chain);

    auto* label = child<juce::Label> (box, "labelDelay");
    // The expected text comes from the chain's own numbers. The three checks after it rule out the
    // empty agreement in which the latency is zero and both sides say "0.0ms".
    EXPECT_EQ (label->getText(), ChainInputBox::formatDelay (chain->getLatencySamples(), chain->getSampleRate()));
    EXPECT_GT (chain->getLatencySamples(), 0);
    EXPECT_TRUE (label->getText().endsWith ("ms"));
    EXPECT_NE (label->getText(), "0.0ms");

    chain->setDelayMode (ProcessorChain::manualDelay);
    chain->setManualDelayMs (100.0f);
    // Compared right after the two setters, so the label must follow the chain at once. The test
    // asks for agreement with the chain's figure, not for a fixed number of milliseconds.
    EXPECT_EQ (label->getText(), ChainInputBox::formatDelay (chain->getLatencySamples(), chain->getSampleRate()));

    // Its button shows an hourglass, lit or not.
    auto* delayButton = dynamic_cast<IconButton*> (child<juce::Button> (box, "delayButton"));
    // The cast gives null both for a missing button and for one that is no IconButton; either way
    // the test stops here.
    ASSERT_NE (delayButton, nullptr);
    ASSERT_NE (delayButton->getNormalImage(), nullptr);
    EXPECT_EQ (delayButton->getNormalImage()->getName(), "delay");
    ASSERT_NE (delayButton->getOnImage(), nullptr);
    EXPECT_EQ (delayButton->getOnImage()->getName(), "delay");
}

//==============================================================================
TEST_F (ChainBoxTest, StripPlacesBoxesAndAddButtonsAndInsertsAtTheButtonsIndex)
{
    Rig rig;
    ChoosingPrompts prompts;
    rig.dm->setUserPrompts (&prompts);
    Views views (rig);
    auto* chain = rig.chains().createChain ("Strip");
    ASSERT_NE (chain, nullptr);

    // The strip sets its own width when its chain changes, so the 10 given here is only a start
    // value. The height comes from outside.
    ChainAreaComp strip (*rig.dm, views.windows());
    strip.setSize (10, 111);
    strip.setProcessor (chain);

    // An empty strip is one add button wide: 2 pixels, the 17 of the button and 2 more. The button
    // is centred in the height: (111 - 17) / 2 = 47.
    EXPECT_EQ (strip.getWidth(), 21);
    ASSERT_EQ (strip.getNumAddButtons(), 1);
    EXPECT_EQ (strip.getAddButton (0)->getBounds(), juce::Rectangle<int> (2, 47, 17, 17));
    EXPECT_EQ (strip.getAddButton (0)->getName(), "add0");

    auto* a = rig.loadIntoChain (rig.gain(), *chain);
    auto* c = rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_TRUE (a != nullptr && c != nullptr);
    a->setName ("A", false);
    c->setName ("C", false);
    ASSERT_EQ (strip.getNumBoxes(), 2);

    // The second add button inserts between A and C.
    prompts.pick = rig.describe ("VST3", TestPluginPaths::latencyVst3);
    // Button i inserts at index i, so button 0 stands before the first plug-in and button 1
    // between the first and the second.
    click (*strip.getAddButton (1));
    EXPECT_EQ (prompts.opened, 1);
    // The old plug-ins must keep their order around the new one; the count alone would also hold
    // if it had been appended.
    ASSERT_EQ (chain->getNumProcessors(), 3);
    EXPECT_EQ (chain->getProcessor (0), a);
    EXPECT_EQ (chain->getProcessor (2), c);
    auto* b = chain->getProcessor (1);
    b->setName ("B", true);

    struct Layout { int height; int addY; };

    // Two heights, to show that the boxes fill the height and the buttons stay centred: (111 - 17)
    // / 2 = 47 and (101 - 17) / 2 = 42. The width must not change with the height.
    for (auto l : { Layout { 111, 47 }, Layout { 101, 42 } })
    {
        SCOPED_TRACE (l.height);
        strip.setSize (strip.getWidth(), l.height);
        // Each plug-in adds a box of 164 and a gap of 21 for the next add button, 185 in all: 21 +
        // 3 * 185 = 576.
        EXPECT_EQ (strip.getWidth(), 576);
        ASSERT_EQ (strip.getNumBoxes(), 3);
        ASSERT_EQ (strip.getNumAddButtons(), 4);

        juce::Array<int> addX, boxX;

        for (int i = 0; i < 4; ++i)
        {
            addX.add (strip.getAddButton (i)->getX());
            EXPECT_EQ (strip.getAddButton (i)->getBounds().withX (0), juce::Rectangle<int> (0, l.addY, 17, 17));
        }

        for (int i = 0; i < 3; ++i)
        {
            boxX.add (strip.getBox (i)->getX());
            EXPECT_EQ (strip.getBox (i)->getBounds().withX (0), juce::Rectangle<int> (0, 0, 164, l.height));
            EXPECT_EQ (strip.getBox (i)->getPlugin(), chain->getProcessor (i));
        }

        // Both rows step by 185: buttons at 2 + i * 185, boxes at 21 + i * 185. There is one more
        // button than there are boxes.
        EXPECT_EQ (addX, (juce::Array<int> { 2, 187, 372, 557 }));
        EXPECT_EQ (boxX, (juce::Array<int> { 21, 206, 391 }));
    }

    // The chooser dismissed: nothing is inserted.
    prompts.pick = {};
    // Button 3 stands behind the third plug-in, so its index equals the number of plug-ins.
    click (*strip.getAddButton (3));
    EXPECT_EQ (chain->getNumProcessors(), 3);

    // The last button appends.
    prompts.pick = rig.gain();
    click (*strip.getAddButton (3));
    ASSERT_EQ (chain->getNumProcessors(), 4);
    EXPECT_EQ (chain->getProcessor (2), c);
    EXPECT_EQ (strip.getNumBoxes(), 4);
    EXPECT_EQ (strip.getWidth(), 21 + 4 * 185);

    // These prompts were declared after the rig and are destroyed before it, so the data module
    // gets the rig's own prompts back before its pointer goes stale.
    rig.dm->setUserPrompts (&rig.prompts);
}

TEST_F (ChainBoxTest, StripReusesBoxesByPositionWhenAPluginLeaves)
{
    Rig rig;
    Views views (rig);
    auto* chain = rig.chains().createChain ("Strip");
    ASSERT_NE (chain, nullptr);

    ChainAreaComp strip (*rig.dm, views.windows());
    strip.setSize (10, 111);
    strip.setProcessor (chain);

    auto* a = rig.loadIntoChain (rig.gain(), *chain);
    auto* b = rig.loadIntoChain (rig.gain(), *chain);
    auto* c = rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);
    ASSERT_EQ (strip.getNumBoxes(), 3);

    // A SafePointer turns null when its component is deleted, which shows what became of each box
    // object and not just what the strip displays.
    juce::Component::SafePointer<ChainPlugBox> boxA (strip.getBox (0)), boxB (strip.getBox (1)), boxC (strip.getBox (2));

    // Takes out the middle plug-in, so that the box deleted and the box that showed the plug-in
    // are two different objects.
    rig.dm->removePlugin (b, false);

    ASSERT_EQ (strip.getNumBoxes(), 2);
    EXPECT_EQ (boxA.getComponent(), nullptr);   // the first box object went
    // Boxes belong to positions, not to plug-ins. With the first object gone the other two move
    // up: the box that showed the removed plug-in now shows A, and the third still shows C. A
    // pointer to a box kept across a removal may thus show another plug-in afterwards.
    EXPECT_EQ (strip.getBox (0), boxB.getComponent());
    EXPECT_EQ (strip.getBox (0)->getPlugin(), a);
    EXPECT_EQ (strip.getBox (1), boxC.getComponent());
    EXPECT_EQ (strip.getBox (1)->getPlugin(), c);
    EXPECT_EQ (strip.getWidth(), 21 + 2 * 185);

    // The bars follow: A's levels reach the box that shows A now.
    a->setOutputLevel (1, 0.5f);
    // This box object was made for the removed plug-in, so its bars must have been moved over to
    // A. The level arrives without the meter timer running.
    EXPECT_FLOAT_EQ (strip.getBox (0)->getMeters().outputBars[1]->getLevel(), 0.5f);
}

//==============================================================================
TEST_F (ChainBoxTest, PlugBoxBarsFollowThePluginsChannels)
{
    Rig rig;
    Views views (rig);
    auto* chain = rig.chains().createChain ("Bars");
    ASSERT_NE (chain, nullptr);

    struct Case { const char* name; juce::PluginDescription description; int inputs; int outputs; };
    auto* stereo = rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_NE (stereo, nullptr);

    ChainPlugBox box (views.windows());
    box.setBounds (0, 0, 164, 111);
    box.setProcessor (stereo);

    using R = juce::Rectangle<int>;
    // Inputs run right from x = 4 with 15 pixels each. Outputs are set from the right and end 2
    // pixels before the edge: 147 + 15 = 162 = 164 - 2.
    EXPECT_EQ (boundsOf (box.getMeters().inputBars), (juce::Array<R> { R { 4, 54, 15, 55 }, R { 19, 54, 15, 55 } }));
    EXPECT_EQ (boundsOf (box.getMeters().outputBars), (juce::Array<R> { R { 132, 54, 15, 55 }, R { 147, 54, 15, 55 } }));

    // A wide plug-in: bars narrow to (164 - 2) / all channels.
    auto* buses = rig.dm->loadPlugin (rig.describe ("VST3", TestPluginPaths::busesVst3), 0, false, nullptr);
    ASSERT_NE (buses, nullptr);
    // Loaded outside any chain, so the test owns the container and deletes it itself.
    std::unique_ptr<PluginContainer> ownedBuses (buses);
    buses->setMainBusChannels (12, true);
    buses->setMainBusChannels (12, false);
    box.setProcessor (buses);

    // The counts are read back from the plug-in, since other buses can add to the main ones; the
    // box must show them all.
    const auto in = buses->getTotalNumInputChannels();
    const auto out = buses->getTotalNumOutputChannels();
    ASSERT_EQ (box.getMeters().getNumInputs(), in);
    ASSERT_EQ (box.getMeters().getNumOutputs(), out);
    ASSERT_GT (in + out, 20);
    // Whole-number division, capped at 15. Up to ten channels keep the full width, as 162 / 10 =
    // 16; eleven give 14, and 24 would give 6. The assertion above makes sure that the narrow case
    // is the one tested.
    const auto b = juce::jmin (15, 162 / (in + out));
    EXPECT_LT (b, 15);

    for (int k = 0; k < in; ++k)
        EXPECT_EQ (box.getMeters().inputBars[k]->getBounds(), juce::Rectangle<int> (4 + k * b, 54, b, 55));

    for (int k = 0; k < out; ++k)
        EXPECT_EQ (box.getMeters().outputBars[k]->getBounds(), juce::Rectangle<int> (164 - out * b - 2 + k * b, 54, b, 55));

    // An instrument without audio inputs gets output bars only, ending 2 pixels from the edge.
    std::unique_ptr<PluginContainer> synth (rig.dm->loadPlugin (rig.describe ("VST", juce::String (TestPluginPaths::systemVstFolder) + "/Kars-vst.so"),
                                                                0, false, nullptr));
    ASSERT_NE (synth, nullptr);
    // Also moves the box's bars off the wide plug-in, which is still alive at this point.
    box.setProcessor (synth.get());
    EXPECT_EQ (box.getMeters().getNumInputs(), synth->getTotalNumInputChannels());
    ASSERT_EQ (synth->getTotalNumInputChannels(), 0);
    ASSERT_GT (synth->getTotalNumOutputChannels(), 0);
    const auto n = synth->getTotalNumOutputChannels();
    EXPECT_EQ (box.getMeters().outputBars.getLast()->getRight(), 162);
    // Holds for full-width bars, that is for up to ten outputs; two outputs would start at 164 -
    // 30 - 2 = 132.
    EXPECT_EQ (box.getMeters().outputBars.getFirst()->getX(), 164 - n * 15 - 2);

    // The synth and the wide plug-in were declared after the box and are destroyed before it.
    // Without this the box would still be listening to a deleted plug-in.
    box.setProcessor (nullptr);
}

TEST_F (ChainBoxTest, PlugBoxButtonsCallThePluginAndShowOnlyWhatItReports)
{
    Rig rig;
    Views views (rig);
    auto* chain = rig.chains().createChain ("Buttons");
    ASSERT_NE (chain, nullptr);
    auto* plugin = rig.loadIntoChain (rig.gain(), *chain);
    auto* neighbour = rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_TRUE (plugin != nullptr && neighbour != nullptr);

    ChainPlugBox box (views.windows());
    box.setBounds (0, 0, 164, 111);
    box.setProcessor (plugin);

    // x is the button's left edge. The row steps by 23 while the buttons are 24 wide, so
    // neighbours share one pixel column.
    struct Case { const char* button; int x; std::function<bool()> state; };

    const Case cases[] =
    {
        { "powerButton",     1,   [&] { return plugin->isProcessingEnabled(); } },
        { "bypassButton",    24,  [&] { return plugin->isBypassed(); } },
        { "audioMuteButton", 47,  [&] { return plugin->isAudioMuted(); } },
        { "midiMuteButton",  70,  [&] { return plugin->isMidiMuted(); } },
        { "isolateButton",   93,  [&] { return plugin->isIsolated(); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        auto* button = child<juce::Button> (box, c.button);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (c.x, 29, 24, 24));
        // As in the head box, the lit state has to come back from the processor, not from the
        // click.
        EXPECT_FALSE (button->getClickingTogglesState());
        const auto before = c.state();

        click (*button);
        EXPECT_EQ (c.state(), ! before);
        EXPECT_EQ (button->getToggleState(), ! before);
        click (*button);
        EXPECT_EQ (c.state(), before);
        EXPECT_EQ (button->getToggleState(), before);
    }

    // These two continue the row of 23-pixel steps, 93 + 23 = 116 and then 139. They open things
    // instead of switching a state, so they are not in the table.
    EXPECT_EQ (child<juce::Component> (box, "viewPluginButton")->getBounds(), juce::Rectangle<int> (116, 29, 24, 24));
    EXPECT_EQ (child<juce::Component> (box, "optionsButton")->getBounds(), juce::Rectangle<int> (139, 29, 24, 24));

    // Texts come from the plug-in.
    EXPECT_EQ (child<juce::Label> (box, "plugNameLabel")->getText(), plugin->getName());
    EXPECT_EQ (child<juce::Label> (box, "typeLabel")->getText(), plugin->getDescriptionText());
    plugin->setName ("Lead Gain", true);
    EXPECT_EQ (child<juce::Label> (box, "plugNameLabel")->getText(), "Lead Gain");

    // Ctrl-click on MIDI mute: every other plug-in loses MIDI, this one and its chain keep it.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::ctrlModifier;
    click (*child<juce::Button> (box, "midiMuteButton"));
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_FALSE (plugin->isMidiMuted());
    EXPECT_TRUE (neighbour->isMidiMuted());
    EXPECT_FALSE (chain->isMidiMuted());

    // A confirmed name edit renames once, with notification.
    struct Names : qvProcessorListener
    {
        void processorChanged (QvProcessorBase*) override {}
        void nameChanged (QvProcessorBase*) override { ++count; }
        int count = 0;
    } names;
    plugin->addProcessorListener (&names);
    auto* label = child<juce::Label> (box, "plugNameLabel");
    label->showEditor();
    ASSERT_NE (label->getCurrentTextEditor(), nullptr);
    label->getCurrentTextEditor()->setText ("Renamed", false);
    label->hideEditor (false);
    EXPECT_EQ (plugin->getName(), "Renamed");
    // The edit must reach the plug-in once, and the label's own refresh must not send the name
    // back.
    EXPECT_EQ (names.count, 1);
    // Taken off before the listener goes out of scope, as the plug-in lives on until the rig goes.
    plugin->removeProcessorListener (&names);

    // A click selects; the selected box is lit with a blue frame.
    EXPECT_EQ (paintOf (box).getPixelAt (80, 5).getARGB(), 0xff363636u);
    // Calls the handler directly, so the selection is in place on return and the next paint shows
    // it.
    box.mouseDown (mouseEvent (box, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (plugin->isSelected());
    EXPECT_EQ (paintOf (box).getPixelAt (80, 5).getARGB(), 0xff565656u);
    EXPECT_EQ (paintOf (box).getPixelAt (0, 5).getARGB(), juce::Colour (ThemeColours::blue).getARGB());
}

TEST_F (ChainBoxTest, PlugBoxShowsTheBusWarningOnlyWhileTheLayoutIsRefused)
{
    Rig rig;
    Views views (rig);
    auto* chain = rig.chains().createChain ("Warn");
    ASSERT_NE (chain, nullptr);
    auto* plugin = rig.loadIntoChain (rig.gain(), *chain);   // stereo only
    ASSERT_NE (plugin, nullptr);

    ChainPlugBox box (views.windows());
    box.setBounds (0, 0, 164, 111);
    box.setProcessor (plugin);

    // Counts the pixels in the 15 by 15 square at (144, 2) that are not the plain background. The
    // box must stay unselected for this: a selected one is lighter, and all 225 pixels would
    // differ.
    auto warningPixels = [&]
    {
        const auto image = paintOf (box);
        int differing = 0;

        for (int y = 2; y < 17; ++y)
            for (int x = 144; x < 159; ++x)
                if (image.getPixelAt (x, y).getARGB() != 0xff363636u)
                    ++differing;

        return differing;
    };

    EXPECT_FALSE (plugin->hasBusWarning());
    EXPECT_EQ (warningPixels(), 0);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The chain passes its layout on to its plug-ins. This one takes stereo only and refuses mono,
    // which raises the warning; the stereo layout below fits again and must clear it.
    chain->applyChannelLayout (mono);
    EXPECT_TRUE (plugin->hasBusWarning());
    EXPECT_GT (warningPixels(), 20);

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    chain->applyChannelLayout (stereo);
    EXPECT_FALSE (plugin->hasBusWarning());
    EXPECT_EQ (warningPixels(), 0);
}

TEST_F (ChainBoxTest, ClosingABoxLeavesOtherViewsMetersOnThePlugin)
{
    Rig rig;
    Views views (rig);
    auto* chain = rig.chains().createChain ("Shared");
    ASSERT_NE (chain, nullptr);
    auto* plugin = rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_NE (plugin, nullptr);

    // Three views watch the same plug-in, and only the innermost is destroyed early. The case
    // guarded here is a closing view that takes off all meters of the plug-in and not just its
    // own.
    PluginWindowMeter header (*plugin);   // the plug-in window's strip
    header.setBounds (0, 0, 80, 30);
    ChainPlugBox other (views.windows());  // the box in another strip
    other.setBounds (0, 0, 164, 111);
    other.setProcessor (plugin);

    {
        ChainPlugBox closing (views.windows());
        closing.setBounds (0, 0, 164, 111);
        closing.setProcessor (plugin);
        // A stereo plug-in has two input and two output bars, so each of the three views adds 4.
        // The header may add one more for its MIDI light.
        EXPECT_EQ (views.updater.getNumMeters(), 4 + 4 + 4 + (header.getMidiLight() != nullptr ? 1 : 0));
    }

    EXPECT_EQ (views.updater.getNumMeters(), 4 + 4 + (header.getMidiLight() != nullptr ? 1 : 0));

    // Different values per channel and direction, so a bar attached to the wrong one shows.
    plugin->setOutputLevel (0, 0.6f);
    plugin->setInputLevel (1, 0.4f);
    EXPECT_FLOAT_EQ (header.getOutputBar (0)->getLevel(), 0.6f);
    EXPECT_FLOAT_EQ (header.getInputBar (1)->getLevel(), 0.4f);
    EXPECT_FLOAT_EQ (other.getMeters().outputBars[0]->getLevel(), 0.6f);
    EXPECT_FLOAT_EQ (other.getMeters().inputBars[1]->getLevel(), 0.4f);

    // Handing a box another plug-in takes its bars off the old one only.
    auto* second = rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_NE (second, nullptr);
    other.setProcessor (second);
    plugin->setOutputLevel (0, 0.9f);
    EXPECT_FLOAT_EQ (header.getOutputBar (0)->getLevel(), 0.9f);
    // Only an arriving 0.9 would fail this; the bar may well keep an earlier level such as 0.6.
    EXPECT_LT (other.getMeters().outputBars[0]->getLevel(), 0.9f);
    second->setOutputLevel (0, 0.95f);
    EXPECT_FLOAT_EQ (other.getMeters().outputBars[0]->getLevel(), 0.95f);
}

//==============================================================================
// Windows, menus and call-out boxes: these need the display.

TEST_F (ChainBoxTest, DoubleClickTogglesThePluginWindow)
{
    Rig rig;
    Views views (rig);
    auto* chain = rig.chains().createChain ("Windows");
    ASSERT_NE (chain, nullptr);
    auto* plugin = rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_NE (plugin, nullptr);

    ChainPlugBox box (views.windows());
    box.setBounds (0, 0, 164, 111);
    box.setProcessor (plugin);
    auto* editorButton = child<juce::Button> (box, "viewPluginButton");

    ASSERT_FALSE (views.windows().isPluginWindowOpen (plugin));
    // The handler is called directly and the window's state is checked at once, but the button may
    // follow later through the message loop, hence the pump for it.
    box.mouseDoubleClick (mouseEvent (box, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_TRUE (views.windows().isPluginWindowOpen (plugin));
    EXPECT_TRUE (pumpUntil ([&] { return editorButton->getToggleState(); }));

    box.mouseDoubleClick (mouseEvent (box, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FALSE (views.windows().isPluginWindowOpen (plugin));
    EXPECT_TRUE (pumpUntil ([&] { return ! editorButton->getToggleState(); }));

    // The editor button does the same.
    click (*editorButton);
    EXPECT_TRUE (views.windows().isPluginWindowOpen (plugin));
    click (*editorButton);
    EXPECT_FALSE (views.windows().isPluginWindowOpen (plugin));
}

TEST_F (ChainBoxTest, RemovingThePluginFromItsOwnBoxMenuDeletesTheBoxSafely)
{
    Rig rig;
    // Answers the prompts with yes, so a question asked before the removal does not stop it.
    rig.prompts.answerYes = true;
    Views views (rig);
    auto* chain = rig.chains().createChain ("Menu");
    ASSERT_NE (chain, nullptr);
    auto* only = rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_NE (only, nullptr);

    // A parent on the desktop gives the strip a place on the screen, which the menu needs to open.
    // Adding the strip does not hand over ownership.
    auto window = std::make_unique<juce::Component>();
    window->setBounds (100, 100, 400, 120);
    ChainAreaComp strip (*rig.dm, views.windows());
    window->addAndMakeVisible (strip);
    strip.setBounds (0, 0, 10, 111);
    strip.setProcessor (chain);
    window->addToDesktop (0);
    window->setVisible (true);

    juce::Component::SafePointer<ChainPlugBox> box (strip.getBox (0));
    ASSERT_NE (box.getComponent(), nullptr);

    // Picks the last item ("Remove plugin from chain") of the menu the box opens.
    const auto items = only->getPluginMenuItems();
    // The keyboard steps below can only reach the last item blindly, so this makes sure that the
    // last item is the removal.
    ASSERT_EQ (items.getLast().id, PluginContainer::removePluginItem);
    bool picked = false;

    // Polls every 20 ms until the menu is up. It is a named std::function so that it can schedule
    // itself again, and it holds references to this test's locals, so the test has to pump until
    // it has run.
    std::function<void()> pickLast = [&]
    {
        if (auto* menu = juce::Component::getCurrentlyModalComponent())
        {
            // Nothing is highlighted when the menu opens, so the first press lands on the first
            // item and the n-th on the n-th: as many presses as items end on the last.
            for (int i = 0; i < items.size(); ++i)
                menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

            menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            picked = true;
            return;
        }

        juce::Timer::callAfterDelay (20, pickLast);
    };

    // Scheduled before the click, so the picker is already waiting when the menu appears.
    juce::Timer::callAfterDelay (20, pickLast);
    // The helper click is no use here: it touches the button again afterwards, and waits for
    // onClick, which JUCE skips when the button was deleted while handling its click.
    child<juce::Button> (*box, "optionsButton")->triggerClick();   // the box goes inside its own click

    EXPECT_TRUE (pumpUntil ([&] { return chain->getNumProcessors() == 0; }));
    EXPECT_TRUE (picked);
    // The null pointer shows that the box object was really deleted, not merely hidden or emptied.
    EXPECT_EQ (box.getComponent(), nullptr);
    EXPECT_EQ (strip.getNumBoxes(), 0);
    EXPECT_EQ (strip.getWidth(), 21);

    // What is left are the bars of the chain's own head box in the main view's row.
    int headBars = 0;

    if (auto* row = views.ui.getChainView()->getContainer().getRow (0))
        headBars = row->getInputBox().getMeters().getNumBars();

    // Any surplus would be bars of the deleted box still registered with the updater.
    EXPECT_EQ (views.updater.getNumMeters(), headBars);
    window->removeChildComponent (&strip);
}

TEST_F (ChainBoxTest, DelayButtonOpensTheSelectorOnTheChain)
{
    Rig rig;
    Views views (rig);
    auto* chain = rig.chains().createChain ("Delay");
    ASSERT_NE (chain, nullptr);

    auto window = std::make_unique<juce::Component>();
    window->setBounds (100, 100, 132, 111);
    ChainInputBox box (rig.chains(), views.windows());
    window->addAndMakeVisible (box);
    box.setBounds (0, 0, 132, 111);
    box.setProcessor (chain);
    window->addToDesktop (0);
    window->setVisible (true);

    // Searches anew on each call and gives null when no call-out holds a selector. The selector
    // belongs to the call-out, so a pointer found earlier must not be used once that is dismissed.
    auto findSelector = []() -> DelayCompSelector*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* callOut = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
                for (auto* c : callOut->getChildren())
                    if (auto* s = dynamic_cast<DelayCompSelector*> (c))
                        return s;

        return nullptr;
    };

    click (*child<juce::Button> (box, "delayButton"));
    // The call-out is waited for, as the end of the click does not promise that it is already on
    // the desktop.
    ASSERT_TRUE (pumpUntil ([&] { return findSelector() != nullptr; }));
    auto* selector = findSelector();
    EXPECT_EQ (selector->getWidth(), 155);
    EXPECT_EQ (selector->getHeight(), 175);

    click (*child<juce::Button> (*selector, "buttonManualDelay"));
    EXPECT_EQ (chain->getDelayMode(), ProcessorChain::manualDelay);
    EXPECT_TRUE (child<juce::Button> (box, "delayButton")->getToggleState());

    // The call-out is the selector's direct parent. dismiss only posts a message, so the pump
    // below has to run before the box is gone.
    if (auto* callOut = dynamic_cast<juce::CallOutBox*> (selector->getParentComponent()))
        callOut->dismiss();

    EXPECT_TRUE (pumpUntil ([&] { return findSelector() == nullptr; }));
}

TEST_F (ChainBoxTest, ScreenshotOfAHeadBoxAndAStripOfThreePluginsPlayingATone)
{
    // Kept outside the inner block: all components in there are destroyed before the default look
    // is reset, and the look itself goes last.
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Rig rig;
        rig.openVirtual ("Virtual Stereo", 2, 2);
        Views views (rig);
        auto* chain = rig.chains().createChain ("Vocals");
        ASSERT_NE (chain, nullptr);
        chain->setColour (juce::Colour (0xff99eb3f).withRotatedHue (0.55f));
        auto* gain = rig.loadIntoChain (rig.gain(), *chain);
        auto* delay = rig.loadIntoChain (rig.describe ("VST3", TestPluginPaths::latencyVst3), *chain);
        auto* midi = rig.loadIntoChain (rig.midi(), *chain);
        ASSERT_TRUE (gain != nullptr && delay != nullptr && midi != nullptr);
        firstParameter (*gain).setValueNotifyingHost (0.5f);   // the strip shows the level falling
        gain->setName ("Gain", true);
        delay->setName ("Delay", true);
        midi->setBypassed (true, true);

        auto& router = rig.router();
        // Both channels lead into the chain and out of it again. Without the first pair the tone
        // would never reach the bars.
        ASSERT_TRUE (router.addConnection (1, 0, chain->getId(), 0));
        ASSERT_TRUE (router.addConnection (1, 1, chain->getId(), 1));
        ASSERT_TRUE (router.addConnection (chain->getId(), 0, 2, 0));
        ASSERT_TRUE (router.addConnection (chain->getId(), 1, 2, 1));

        ToneTap tone;
        auto* device = dynamic_cast<VirtualAudioDeviceType::Device*> (rig.core().getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);
        device->setTap (&tone);

        juce::Component row;
        row.setOpaque (true);
        // The head box is 132 wide and a strip of three plug-ins 21 + 3 * 185 = 576. The strip
        // grows to that itself when it gets its chain.
        row.setBounds (0, 0, 132 + 576, 111);
        ChainInputBox head (rig.chains(), views.windows());
        ChainAreaComp strip (*rig.dm, views.windows());
        row.addAndMakeVisible (head);
        row.addAndMakeVisible (strip);
        head.setBounds (0, 0, 132, 111);
        strip.setBounds (132, 0, 10, 111);
        head.setProcessor (chain);
        strip.setProcessor (chain);
        views.windows().getPluginSelection().selectOnly (delay);

        MeterUpdater::setRunning (true);
        // Waits for the tone to pass the whole chain. The head sees up to 0.5 on the left; after
        // the gain halves it, the last box can show 0.25 at most, hence the lower limit of 0.15.
        EXPECT_TRUE (pumpUntil ([&]
        {
            return head.getMeters().inputBars[0]->getLevel() > 0.3f
                && strip.getBox (2)->getMeters().outputBars[0]->getLevel() > 0.15f;
        }));
        // Gives the meters another 300 ms of running before they are compared and drawn.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        MeterUpdater::setRunning (false);
        // The device only holds a pointer to the tone, which is destroyed before the rig, so it
        // must let go of it here.
        device->setTap (nullptr);

        // Left louder than right, the gain's output half its input.
        EXPECT_GT (head.getMeters().inputBars[0]->getLevel(), head.getMeters().inputBars[1]->getLevel());
        EXPECT_LT (strip.getBox (0)->getMeters().outputBars[0]->getLevel(), strip.getBox (0)->getMeters().inputBars[0]->getLevel());

        const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        const auto file = folder.getChildFile ("chain-boxes.png");
        // FileOutputStream appends to a file that exists, so an old picture has to go first or the
        // new one would end up behind it.
        file.deleteFile();
        // Drawn at twice the size: 708 by 111 becomes 1416 by 222 pixels.
        const auto shot = row.createComponentSnapshot (row.getLocalBounds(), true, 2.0f);
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (ChainBoxTest, DelaySelectorShowsTheChainAndEditsModeGroupAndDelay)
{
    Rig rig;
    auto* chain = rig.chains().createChain ("Delay");
    ASSERT_NE (chain, nullptr);
    // All three values are set before the panel is built and differ from one another, so the
    // checks show that it reads the chain on opening.
    chain->setAdcGroup (3);
    chain->setManualDelayMs (25.5f);
    chain->setDelayMode (ProcessorChain::manualDelay);

    int changes = 0;
    struct Changes : qvProcessorListener
    {
        void processorChanged (QvProcessorBase*) override { ++*count; }
        int* count;
    } listener;
    // Registered only after the set-up calls, so the count starts at zero when the panel is built.
    listener.count = &changes;
    chain->addProcessorListener (&listener);

    DelayCompSelector selector (chain);
    EXPECT_EQ (changes, 0);   // building the panel calls no setter

    auto* manual = child<juce::Button> (selector, "buttonManualDelay");
    auto* none = child<juce::Button> (selector, "buttonNoDelay");
    auto* align = child<juce::Button> (selector, "buttonTimeAlign");
    auto* group = child<juce::Slider> (selector, "groupIdSlider");
    auto* delay = child<juce::Slider> (selector, "manualDelaySlider");
    ASSERT_TRUE (manual && none && align && group && delay);

    EXPECT_TRUE (manual->getToggleState());
    EXPECT_FALSE (none->getToggleState());
    EXPECT_FALSE (align->getToggleState());
    EXPECT_EQ (group->getValue(), 3.0);
    EXPECT_DOUBLE_EQ (delay->getValue(), 25.5);

    struct Bounds { const char* name; juce::Rectangle<int> bounds; };

    // The rows are 24 pixels high and follow without gaps: 22, 46, 70, 94 and 118. Each slider
    // stands below the button of its mode, indented by 24.
    for (auto b : { Bounds { "groupIdSlider", { 24, 70, 104, 24 } }, Bounds { "buttonTimeAlign", { 0, 46, 152, 24 } },
                    Bounds { "buttonNoDelay", { 0, 22, 150, 24 } }, Bounds { "buttonManualDelay", { 0, 94, 150, 24 } },
                    Bounds { "manualDelaySlider", { 24, 118, 104, 24 } }, Bounds { "labelabel", { 0, 0, 155, 24 } },
                    Bounds { "buttonRefresh", { 0, 149, 150, 23 } } })
        EXPECT_EQ (child<juce::Component> (selector, b.name)->getBounds(), b.bounds) << b.name;

    // The modes; a click on the button that is on already sets the mode again.
    struct Mode { juce::Button* button; int mode; };

    for (auto m : { Mode { none, 0 }, Mode { none, 0 }, Mode { align, 1 }, Mode { manual, 2 } })
    {
        // Puts the chain into another mode first, so a click that sets nothing cannot pass: "No
        // Delay" starts from manual delay, the other two from no delay.
        chain->setDelayMode (m.mode == 0 ? ProcessorChain::manualDelay : ProcessorChain::noDelay);
        click (*m.button);
        EXPECT_EQ (chain->getDelayMode(), m.mode);
        EXPECT_TRUE (m.button->getToggleState());
    }

    // The group changes with "No Delay" on; the mode stays.
    click (*none);
    // The synchronous notification runs the panel's handler before setValue returns, so the chain
    // can be checked at once.
    group->setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (chain->getAdcGroup(), 7);
    EXPECT_EQ (chain->getDelayMode(), ProcessorChain::noDelay);

    // The manual delay moves in 0.1 ms steps between 0 and 1000 ms.
    EXPECT_DOUBLE_EQ (delay->getInterval(), 0.1);
    EXPECT_EQ (delay->getMinimum(), 0.0);
    EXPECT_EQ (delay->getMaximum(), 1000.0);
    // The slider snaps and limits before the chain hears of it: 12.34 becomes 12.3 by the 0.1
    // step, and 5000 below is cut to 1000. The first result is compared with a tolerance because
    // the chain keeps a float.
    delay->setValue (12.34, juce::sendNotificationSync);
    EXPECT_NEAR (chain->getManualDelayMs(), 12.3f, 1.0e-4f);
    delay->setValue (5000.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (chain->getManualDelayMs(), 1000.0f);
    EXPECT_EQ (group->getMaximum(), 100.0);

    // The listener is destroyed before the rig and its chain, so it is taken off first.
    chain->removeProcessorListener (&listener);
}

TEST_F (ChainBoxTest, DelaySelectorOutlivingItsChainChangesNothing)
{
    Rig rig;
    auto* chain = rig.chains().createChain ("Gone");
    ASSERT_NE (chain, nullptr);
    DelayCompSelector selector (chain);
    // From here on the chain is gone while the panel is still open; its button and slider must
    // notice that and not use the old pointer.
    rig.chains().removeChain (chain, false);
    click (*child<juce::Button> (selector, "buttonTimeAlign"));
    child<juce::Slider> (selector, "groupIdSlider")->setValue (4.0, juce::sendNotificationSync);
    // There is no chain left to compare with: the test passes when both edits return without
    // touching it.
    SUCCEED();
}
#endif
