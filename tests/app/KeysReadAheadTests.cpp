// GO and the panic key act at once, also when an X call on the message thread read them
// off the display's connection before the message loop looked at it: a call that waits
// for its reply (a sync, the keyboard focus, the pointer, a window property) queues every
// event that came before the reply, and the loop wakes only for bytes on the connection.
// Pressed through XTest while a show plays on the Virtual device, each key followed by
// such a call and nothing else arriving afterwards: GO fires its cue and the panic key
// silences the outputs, as the device's own thread plays them, every time. The panic and a
// stop key the user mapped also act while the message thread is busy and reads no key
// (where a box's building looks for them), and from a text field of the window, which
// takes Escape whatever the modifiers. On a display of its own: the keys go to whichever
// window has the keyboard.

#include <gtest/gtest.h>

// The X11 declarations JUCE keeps to itself; this must come before any JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/keysym.h>

#include "app/CommandIDs.h"
#include "app/ModelTestRig.h"
#include "app/UiComponent.h"
#include "common/OutputWatch.h"
#include "common/XTestInput.h"
#include "cues/AudioCue.h"
#include "cues/AudioCueEngine.h"
#include "cues/AudioCueTestFiles.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "ui/ShowThroughBoxes.h"
#include "ui/X11WindowHints.h"

namespace
{
    using KeysReadAheadOnOwnDisplay = ModelTestRig::SettingsFolderTest;

    /** A window that takes the keys as the main window does (the command manager's key
        mappings listen to it), and shows nothing that changes: no repaint of its own
        brings the X server's bytes that would wake the loop. */
    struct QuietWindow  : juce::DocumentWindow
    {
        QuietWindow()  : juce::DocumentWindow ("Corvane", juce::Colour (0xff151515), 0, true)
        {
            setUsingNativeTitleBar (false);
            setBounds (100, 100, 600, 400);
            setVisible (true);
        }
    };

    /** The program's commands, with GO on space as a user maps it, a list of sounds armed
        on the "Virtual Stereo" device (128-sample blocks) and the window with the keyboard. */
    struct ShowRig
    {
        explicit ShowRig (const juce::File& folder)
        {
            rig.openVirtualDevice ("Virtual Stereo", 0, 2, 128);
            device = dynamic_cast<VirtualAudioDeviceType::Device*> (rig.core().getCurrentAudioDevice());

            for (int c = 0; c < 2; ++c)
                rig.router().setConnection (AudioCueEngine::nodeId, 2, c, c, false);

            if (device != nullptr)
                device->setTap (&watch);

            commands.registerAllCommandsForTarget (&ui);
            commands.setFirstCommandTarget (&ui);
            commands.getKeyMappings()->resetToDefaultMappings();
            commands.getKeyMappings()->addKeyPress (CommandIDs::fireNextCue, juce::KeyPress (juce::KeyPress::spaceKey));
            window.addKeyListener (commands.getKeyMappings());

            auto& lists = *rig.dm->getCueListManager();
            show = lists.addNewCueList();
            show->setName ("Show");
            const auto file = AudioCueTestFiles::write (folder, "Long", AudioCueTestFiles::Kind::wav, 2, 48000.0, 48000 * 30);

            for (int i = 1; i <= 4; ++i)
            {
                auto* sound = dynamic_cast<AudioCue*> (show->addSubCue (std::make_unique<AudioCue>(), -1, false));
                sound->setName ("Sound " + juce::String (i));
                sound->setAudioFile (rig.dm.get(), file.getFullPathName());
                sounds.add (sound);
            }
        }

        ~ShowRig()
        {
            if (device != nullptr && rig.core().getCurrentAudioDevice() == device)
                device->setTap (nullptr);

            commands.setFirstCommandTarget (nullptr);
        }

        ModelTestRig::RigBase<ModelTestRig::BasicPrompts> rig { true };
        juce::ApplicationCommandManager commands;
        UiComponent ui { rig.dm, &commands };
        ShowThroughBoxes::ScopedInstall showThroughBoxes { commands };
        QuietWindow window;
        VirtualAudioDeviceType::Device* device = nullptr;
        OutputWatch watch;
        CueList* show = nullptr;
        juce::Array<AudioCue*> sounds;
    };

    /** Events wait in Xlib's queue (what the call read ahead). */
    bool eventsWaitInXlibsQueue()
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        return display != nullptr && juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
    }
}

TEST_F (KeysReadAheadOnOwnDisplay, GoAndThePanicKeyActWhenAnXCallReadThemAheadAndNothingFollows)
{
    ASSERT_TRUE (XTestInput::isAvailable());
    ShowRig showRig (configHome);
    ASSERT_NE (showRig.device, nullptr);
    auto& window = showRig.window;
    auto& watch = showRig.watch;
    auto* show = showRig.show;
    ASSERT_EQ (showRig.rig.dm->getCueListManager()->getArmedCueList(), show);
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return showRig.sounds.getLast()->getDuration() > 0; }));

    window.toFront (true);
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    struct Reader
    {
        const char* name;
        std::function<void()> read;
    };

    const Reader readers[] =
    {
        { "a sync", []
          {
              const juce::XWindowSystemUtilities::ScopedXLock xLock;
              juce::X11Symbols::getInstance()->xSync (juce::XWindowSystem::getInstance()->getDisplay(), False);
          } },
        { "the keyboard focus", [&] { (void) window.getPeer()->isFocused(); } },
        { "the pointer", [] { (void) juce::ModifierKeys::getCurrentModifiersRealtime(); } },
        { "a window property", [&] { (void) X11WindowHints::getTransientFor (window); } },
    };

    constexpr int tries = 200;
    int fired = 0, silenced = 0;

    for (int i = 0; i < tries; ++i)
    {
        const auto& reader = readers[i % juce::numElementsInArray (readers)];
        SCOPED_TRACE (juce::String ("try ") + juce::String (i + 1) + ", " + reader.name);
        auto* next = showRig.sounds[i % showRig.sounds.size()];
        show->setNextCue (next);

        // GO, read off the connection before the loop looks.
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_space }));
        reader.read();
        ASSERT_TRUE (eventsWaitInXlibsQueue());
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return show->getCurrentCue() == next && watch.isSounding(); }))
            << "GO waited in the queue";
        ++fired;

        // The panic key, the same way: the device plays silence.
        const auto blockAtPanic = watch.getNumBlocks();
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_Shift_L, XK_Escape }));
        reader.read();
        ASSERT_TRUE (eventsWaitInXlibsQueue());
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return watch.isSilentSince (blockAtPanic); }))
            << "the panic key waited in the queue";
        ++silenced;
    }

    EXPECT_EQ (fired, tries);
    EXPECT_EQ (silenced, tries);
}

namespace
{
    /** The keys the window was handed, in order. */
    struct KeysSeen  : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            keys.add (key);
            return false;
        }

        juce::Array<juce::KeyPress> keys;
    };

    /** How often a command was performed. */
    struct Performed  : juce::ApplicationCommandManagerListener
    {
        void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override
        {
            ids.add (info.commandID);
        }

        void applicationCommandListChanged() override {}

        juce::Array<juce::CommandID> ids;
    };
}

// While the message thread is busy (building a box) the loop reads no key: the panic key
// and a stop key the user mapped are taken off the connection where the building stops
// to look, and silence the show before the loop has read anything; the keys typed around
// them stay for the loop, in their order, and the stop acts once.
TEST_F (KeysReadAheadOnOwnDisplay, TheStopKeysActWhileTheMessageThreadIsBusyAndTheKeysAroundThemKeepTheirOrder)
{
    ASSERT_TRUE (XTestInput::isAvailable());
    ShowRig showRig (configHome);
    ASSERT_NE (showRig.device, nullptr);
    auto& window = showRig.window;
    auto& watch = showRig.watch;
    auto& commands = showRig.commands;
    commands.getKeyMappings()->addKeyPress (CommandIDs::stopAllAudioCues, juce::KeyPress (juce::KeyPress::F12Key));
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return showRig.sounds.getLast()->getDuration() > 0; }));

    window.toFront (true);
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    KeysSeen seen;
    window.addKeyListener (&seen);     // asked before the key mappings: the one added last is
    Performed performed;
    commands.addListener (&performed);

    struct Row
    {
        const char* name;
        std::initializer_list<unsigned long> stop;
    };

    const Row rows[] = { { "Shift+Escape", { XK_Shift_L, XK_Escape } }, { "F12, mapped by the user", { XK_F12 } } };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        showRig.show->setNextCue (showRig.sounds[0]);
        showRig.rig.dm->getCueListManager()->fireNextOnArmedList();
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return watch.isSounding(); }));
        seen.keys.clear();
        performed.ids.clear();

        // Typed while the message thread does not come back to its loop.
        const auto blockAtStop = watch.getNumBlocks();
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_a }));
        ASSERT_TRUE (XTestInput::pressKeys (row.stop));
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_b }));
        juce::Thread::sleep (50);
        ShowThroughBoxes::actOnStopKeysWaiting();

        // Silent before the loop has read a key: the device's own thread plays on meanwhile.
        const auto end = juce::Time::getMillisecondCounter() + 2000;

        while (! watch.isSilentSince (blockAtStop) && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);

        EXPECT_TRUE (watch.isSilentSince (blockAtStop)) << "the stop waited for the loop";
        EXPECT_TRUE (seen.keys.isEmpty());

        // Then the loop: the other keys in their order, the stop not again.
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return seen.keys.size() >= 2; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        ASSERT_EQ (seen.keys.size(), 2);
        EXPECT_EQ (seen.keys[0].getTextCharacter(), 'a');
        EXPECT_EQ (seen.keys[1].getTextCharacter(), 'b');
        EXPECT_EQ (performed.ids, juce::Array<juce::CommandID> { CommandIDs::stopAllAudioCues });
    }

    commands.removeListener (&performed);
    window.removeKeyListener (&seen);
}

// A text field of the window takes Escape whatever the modifiers: with the keyboard in one
// (a name being edited), the panic key and a stop key the user mapped still stop the show,
// and the field keeps its text and the keyboard.
TEST_F (KeysReadAheadOnOwnDisplay, ThePanicAndTheStopKeyStopTheShowFromATextFieldOfTheWindow)
{
    ASSERT_TRUE (XTestInput::isAvailable());
    ShowRig showRig (configHome);
    ASSERT_NE (showRig.device, nullptr);
    auto& window = showRig.window;
    auto& watch = showRig.watch;
    showRig.commands.getKeyMappings()->addKeyPress (CommandIDs::stopAllAudioCues, juce::KeyPress (juce::KeyPress::F12Key));
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return showRig.sounds.getLast()->getDuration() > 0; }));

    juce::Component content;
    juce::TextEditor name;
    name.setText ("Cue 1");
    name.setBounds (20, 20, 200, 24);
    content.addAndMakeVisible (name);
    window.setContentNonOwned (&content, false);

    window.toFront (true);
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }));
    name.grabKeyboardFocus();
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return name.hasKeyboardFocus (false); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    struct Row
    {
        const char* name;
        std::initializer_list<unsigned long> stop;
    };

    const Row rows[] = { { "Shift+Escape", { XK_Shift_L, XK_Escape } }, { "F12, mapped by the user", { XK_F12 } } };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        showRig.show->setNextCue (showRig.sounds[0]);
        showRig.rig.dm->getCueListManager()->fireNextOnArmedList();
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return watch.isSounding(); }));

        const auto blockAtStop = watch.getNumBlocks();
        ASSERT_TRUE (XTestInput::pressKeys (row.stop));
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return watch.isSilentSince (blockAtStop); })) << "the field took the key";
        EXPECT_EQ (name.getText(), "Cue 1");
        EXPECT_TRUE (name.hasKeyboardFocus (false));
    }

    window.clearContentComponent();
}
