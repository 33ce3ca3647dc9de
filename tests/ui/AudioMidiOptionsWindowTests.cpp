// The "Audio & Midi Options" window: its tabs, the command that opens it, and a picture
// of each tab in its dialog window for build/artifacts/ (needs a display, Xvfb).

#include "app/DataModuleTestRig.h"

#include "app/CommandIDs.h"
#include "app/DialogUserPrompts.h"
#include "app/UiComponent.h"
#include "common/ScopedSetting.h"
#include "engine/Identifiers.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/MidiHandler.h"
#include "engine/MidiPortLayer.h"
#include "ui/AudioChannelOptionsComp.h"
#include "ui/AudioChannelSelectionList.h"
#include "ui/AudioHardwareOptionsComp.h"
#include "ui/AudioMidiOptionsWindow.h"
#include "ui/CorvaneLook.h"
#include "ui/DefaultPatchOptions.h"
#include "ui/MidiOptionsComponent.h"
#include "ui/SpecialLooks.h"

namespace
{
    using AudioMidiOptionsTest = ModelTestRig::SettingsFolderTest;

    // Takes the place of prompts that open a real dialog. runDialog notes the title, hands the
    // live content to whileOpen and returns, so a test acts on the window between its opening and
    // its closing without a modal loop.
    struct DialogPrompts : ModelTestRig::BasicPrompts
    {
        int runDialog (juce::Component& content, const juce::String& title) override
        {
            titles.add (title);

            // Calling an empty std::function throws, so a test that sets no whileOpen still gets a
            // plain return of 0.
            if (whileOpen)
                whileOpen (content);

            return 0;
        }

        juce::StringArray titles;
        std::function<void (juce::Component&)> whileOpen;
    };

    // A rig with a virtual device of 8 inputs and 8 outputs, some of them labelled, and MIDI
    // devices on loopback ports, so the pages have known names to show.
    struct WindowRig : ModelTestRig::RigBase<DialogPrompts>
    {
        WindowRig() : RigBase (false)
        {
            for (auto name : { "USB Keys", "Drum Pads", "Foot Controller" })
                ports.addPort (name);

            // Only a pointer to the member is handed over, so it has to be taken back before ports
            // is destroyed; the destructor does that.
            MidiPortLayer::install (&ports);
            openVirtualDevice ("Virtual 8 Channels", 8, 8, 256);
            core().setInputChannelLabel (0, "Vocal");
            core().setInputChannelLabel (1, "Guitar");
            core().setOutputChannelLabel (0, "Main L");
            core().setOutputChannelLabel (1, "Main R");

            auto& midi = core().getMidiHandler();
            // Cleared first, so that the devices added below are the only ones listed.
            midi.removeAllInputDevices();
            midi.removeAllOutputDevices();
            // The arguments are the port's index, the id that a stored MIDI patch refers to, the
            // name, and whether the device is enabled. Id 10 is what the picture test stores as
            // its default MIDI input.
            midi.addInputDevice (0, 10, "Keyboard", true);
            midi.addInputDevice (1, 11, "Pads", true);
            midi.addInputDevice (2, 12, "Pedal", false);
            midi.addOutputDevice (0, 64, "Synth Out", true);
        }

        ~WindowRig()
        {
            // The order matters: the devices go while their ports still exist, then the layer is
            // uninstalled. ports is a member of this struct, so it is destroyed right after this
            // body and before the base class with its core.
            core().getMidiHandler().removeAllInputDevices();
            core().getMidiHandler().removeAllOutputDevices();
            MidiPortLayer::install (nullptr);
        }

        LoopbackMidiPortLayer ports;
    };

    // Returns void because the ASSERT macros need it. A failed assertion leaves only this helper,
    // and the calling test goes on to its next line.
    void writePng (const juce::Image& image, const juce::String& fileName)
    {
        const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        // A juce::FileOutputStream appends to a file that exists, so an old picture is removed
        // before the new one is written.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (png.writeImageToStream (image, out));
    }
}

TEST_F (AudioMidiOptionsTest, FourTabsInOrderEachWithItsPageAndTheFirstSelected)
{
    WindowRig rig;
    AudioMidiOptionsWindow window (rig.core(), rig.core().getMidiHandler(), *rig.dm);

    EXPECT_EQ (window.getWidth(), 720);
    EXPECT_EQ (window.getHeight(), 700);
    auto& tabs = window.getTabs();
    EXPECT_EQ (tabs.getTabBarDepth(), 180);
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Audio Device Settings", "Audio Inputs & Outputs",
                                                         "MIDI Devices", "Default Audio & Midi Patch" }));

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tabs.getTabBackgroundColour (i), juce::Colour (0xff3b3b3b)) << i;

    // dynamic_cast gives null for a page of another type, so these lines tie each tab index to its
    // page; two pages swapped behind unchanged tab names would fail here.
    EXPECT_NE (dynamic_cast<AudioHardwareOptionsComp*> (window.getPage (0)), nullptr);
    EXPECT_NE (dynamic_cast<AudioChannelOptionsComp*> (window.getPage (1)), nullptr);
    EXPECT_NE (dynamic_cast<MidiOptionsComponent*> (window.getPage (2)), nullptr);
    EXPECT_NE (dynamic_cast<DefaultPatchOptions*> (window.getPage (3)), nullptr);
}

TEST_F (AudioMidiOptionsTest, TheCommandOpensTheWindowAndItsChangesStayAfterItCloses)
{
    WindowRig rig;
    UiComponent ui (rig.dm);

    // Runs inside perform() below, while the window exists. The assertions in it leave only the
    // lambda, so the count checked at the end also shows whether the change was made.
    rig.prompts.whileOpen = [&] (juce::Component& content)
    {
        auto* window = dynamic_cast<AudioMidiOptionsWindow*> (&content);
        ASSERT_NE (window, nullptr);
        auto* channels = dynamic_cast<AudioChannelOptionsComp*> (window->getPage (1));
        ASSERT_NE (channels, nullptr);
        juce::SparseSet<int> rows;
        // The end of a juce::Range is exclusive: { 4, 8 } selects rows 4, 5, 6 and 7. Switching
        // these four off leaves 8 - 4 = 4 active outputs.
        rows.addRange ({ 4, 8 });
        channels->getOutputList().setSelectedRows (rows, juce::dontSendNotification);
        channels->getOutputList().getChannelModel().setSelectedRowsActive (false);
    };

    EXPECT_TRUE (ui.perform (juce::ApplicationCommandTarget::InvocationInfo (CommandIDs::audioMidiOptions)));
    EXPECT_EQ (rig.prompts.titles, juce::StringArray ({ "Audio & Midi Options" }));
    // Read after the dialog has returned, so the change was applied to the core and not just to
    // the window's own lists.
    EXPECT_EQ (rig.core().getNumActiveOutputChannels(), 4);
}

TEST_F (AudioMidiOptionsTest, PicturesOfEveryTab)
{
    WindowRig rig;
    // Stored before the window is built, so the last tab has names to show: channels count from
    // zero, so input 1 is "Guitar" and output 0 is "Main L", and MIDI id 10 is "Keyboard".
    ScopedSetting input (IDs::defaultInputPatchCh, 1);
    ScopedSetting output (IDs::defaultOutputPatchCh, 0);
    ScopedSetting midi (IDs::defaultMidiPatchCh, 10);

    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    SpecialLooks::createGlobal();

    {
        // The inner scope ends the window and its content before the looks are taken down below.
        // The window is declared after the content, so it is destroyed first, while the component
        // it shows still lives.
        AudioMidiOptionsWindow content (rig.core(), rig.core().getMidiHandler(), *rig.dm);
        DialogUserPrompts prompts;
        juce::DialogWindow::LaunchOptions options;
        prompts.fillDialogOptions (options, content, "Audio & Midi Options");
        std::unique_ptr<juce::DialogWindow> window (options.create());
        window->setVisible (true);
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return window->isShowing(); }, 2000));

        const char* names[] = { "audio-midi-options-device.png", "audio-midi-options-channels.png",
                                "audio-midi-options-midi.png", "audio-midi-options-default-patch.png" };

        for (int tab = 0; tab < 4; ++tab)
        {
            SCOPED_TRACE (names[tab]);
            content.getTabs().setCurrentTabIndex (tab);
            // Lets the messages that follow the tab change, such as layout and repaints, run for
            // 300 ms before the picture is taken.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

            const auto image = window->createComponentSnapshot (window->getLocalBounds());
            writePng (image, names[tab]);
            // The snapshot is of the whole dialog window, so its title bar makes it taller than
            // the content alone.
            EXPECT_GT (image.getHeight(), content.getHeight());

            // The page area shows more than its background colour: the page drew something.
            auto* page = content.getPage (tab);
            ASSERT_NE (page, nullptr);
            const auto pageImage = page->createComponentSnapshot (page->getLocalBounds());
            std::set<juce::uint32> colours;

            // Looks at every third pixel both ways, about a ninth of the page, which is enough
            // here: a flat background gives a single colour, while text and controls with smoothed
            // edges give many.
            for (int y = 0; y < pageImage.getHeight(); y += 3)
                for (int x = 0; x < pageImage.getWidth(); x += 3)
                    colours.insert (pageImage.getPixelAt (x, y).getARGB());

            EXPECT_GT (colours.size(), 20u);
        }

        window->setVisible (false);
    }

    // The default look is only a pointer to the local above, so it is reset before that object
    // goes out of scope.
    SpecialLooks::deleteGlobal();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
