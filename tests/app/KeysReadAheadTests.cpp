// GO and the panic key act at once, also when an X call on the message thread read them
// off the display's connection before the message loop looked at it: a call that waits
// for its reply (a sync, the keyboard focus, the pointer, a window property) queues every
// event that came before the reply, and the loop wakes only for bytes on the connection.
// Pressed through XTest while a show plays on the Virtual device, each key followed by
// such a call and nothing else arriving afterwards: GO fires its cue and the panic key
// silences the outputs, as the device's own thread plays them, every time. The show's keys
// also act, in the order pressed, while the message thread is busy and reads no key (where
// a box's building looks for them); the panic and a stop key the user mapped also from a
// text field of the window, which takes Escape whatever the modifiers. On a display of its own: the keys go to whichever
// window has the keyboard.

#include <gtest/gtest.h>

// The X11 declarations JUCE keeps to itself; this must come before any JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/keysym.h>

#include "app/CommandIDs.h"
#include "app/DialogUserPrompts.h"
#include "app/QvProject.h"
#include "app/ModelTestRig.h"
#include "app/UiComponent.h"
#include "common/OutputWatch.h"
#include "common/ScreenPicture.h"
#include "common/XTestInput.h"
#include "cues/AudioCue.h"
#include "cues/AudioCueEngine.h"
#include "cues/AudioCueTestFiles.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "ui/ShowThroughBoxes.h"
#include "ui/X11WindowHints.h"

#include <atomic>
#include <thread>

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
    /** The keys the window was handed, in order, and how many key releases. */
    struct KeysSeen  : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            keys.add (key);
            return false;
        }

        bool keyStateChanged (bool isKeyDown, juce::Component*) override
        {
            if (! isKeyDown)
                ++releases;

            return false;
        }

        juce::Array<juce::KeyPress> keys;
        int releases = 0;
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

// While the message thread is busy (building a box) the loop reads no key: the show's keys
// are taken off the connection where the building stops to look, and act there in the
// order they were pressed: GO, then the panic key or a stop key the user mapped, which
// stops what GO started, before the loop has read anything, also when the stop came on a
// second key code of its key. The keys typed around them stay for the loop, in their
// order; the releases of the keys taken go with them, and each show key acts once. A click
// queued before the keys keeps its place ahead of them.
TEST_F (KeysReadAheadOnOwnDisplay, TheShowKeysActInTheOrderPressedWhileTheMessageThreadIsBusyAndTheOtherKeysKeepTheirs)
{
    ASSERT_TRUE (XTestInput::isAvailable());
    ShowRig showRig (configHome);
    ASSERT_NE (showRig.device, nullptr);
    auto& window = showRig.window;
    auto& watch = showRig.watch;
    auto& commands = showRig.commands;
    auto* show = showRig.show;
    commands.getKeyMappings()->addKeyPress (CommandIDs::stopAllAudioCues, juce::KeyPress (juce::KeyPress::F12Key));
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return showRig.sounds.getLast()->getDuration() > 0; }));

    // A second Escape, as some keyboards have: the framework reads it as Escape.
    const auto secondEscape = XTestInput::giveSpareKeyCode (XK_Escape);
    ASSERT_NE (secondEscape, 0u);
    ASSERT_NE (secondEscape, XTestInput::keyCodeOf (XK_Escape));
    const auto shift = XTestInput::keyCodeOf (XK_Shift_L);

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
        std::function<bool()> stop;
    };

    const Row rows[] =
    {
        { "Shift+Escape", [] { return XTestInput::pressKeys ({ XK_Shift_L, XK_Escape }); } },
        { "Shift and the second Escape", [&] { return XTestInput::pressKeyCodes ({ shift, secondEscape }); } },
        { "F12, mapped by the user", [] { return XTestInput::pressKeys ({ XK_F12 }); } },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        show->setNextCue (showRig.sounds[0]);
        showRig.rig.dm->getCueListManager()->fireNextOnArmedList();
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return watch.isSounding(); }));
        show->setNextCue (showRig.sounds[1]);
        seen.keys.clear();
        seen.releases = 0;
        performed.ids.clear();

        // Typed while the message thread does not come back to its loop: a letter, GO,
        // the stop, a letter.
        const auto blockAtStop = watch.getNumBlocks();
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_a }));
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_space }));
        ASSERT_TRUE (row.stop());
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_b }));
        juce::Thread::sleep (50);
        ShowThroughBoxes::actOnShowKeysWaiting (window);

        // GO, then the stop, before the loop has read a key.
        EXPECT_EQ (performed.ids, juce::Array<juce::CommandID> ({ CommandIDs::fireNextCue, CommandIDs::stopAllAudioCues }));
        EXPECT_EQ (show->getCurrentCue(), showRig.sounds[1]);
        const auto end = juce::Time::getMillisecondCounter() + 2000;

        while (! watch.isSilentSince (blockAtStop) && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);

        EXPECT_TRUE (watch.isSilentSince (blockAtStop)) << "the stop waited for the loop";
        EXPECT_TRUE (seen.keys.isEmpty());

        // Then the loop: the other keys in their order, their releases and none other; the
        // cue GO fired stays stopped through the list's ticks.
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return seen.keys.size() >= 2; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        ASSERT_EQ (seen.keys.size(), 2);
        EXPECT_EQ (seen.keys[0].getTextCharacter(), 'a');
        EXPECT_EQ (seen.keys[1].getTextCharacter(), 'b');
        EXPECT_EQ (seen.releases, 2);
        EXPECT_EQ (performed.ids, juce::Array<juce::CommandID> ({ CommandIDs::fireNextCue, CommandIDs::stopAllAudioCues }));
        EXPECT_TRUE (watch.isSilentSince (blockAtStop)) << "the cue GO fired sounded after the stop";
    }

    // A click queued before the keys (on the show's Stop button, say) goes first: nothing
    // behind it is taken, and the loop then has the click, GO and the panic in their order.
    {
        SCOPED_TRACE ("a click before GO and the panic");
        show->setNextCue (showRig.sounds[2]);
        performed.ids.clear();
        ASSERT_TRUE (XTestInput::clickOn (window));
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_space }));
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_Shift_L, XK_Escape }));
        juce::Thread::sleep (50);
        ShowThroughBoxes::actOnShowKeysWaiting (window);
        EXPECT_TRUE (performed.ids.isEmpty());

        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return performed.ids.size() >= 2; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        EXPECT_EQ (performed.ids, juce::Array<juce::CommandID> ({ CommandIDs::fireNextCue, CommandIDs::stopAllAudioCues }));
        EXPECT_EQ (show->getCurrentCue(), showRig.sounds[2]);
        EXPECT_FALSE (watch.isSounding());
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

namespace
{
    /** The quit as the application runs it, up to its question: Ctrl+Q closes the project,
        which asks "Save Project?" for a changed show. */
    struct QuitCommand  : juce::ApplicationCommandTarget
    {
        QuitCommand (QvProject& p, juce::ApplicationCommandTarget& n) : project (p), next (n) {}

        juce::ApplicationCommandTarget* getNextCommandTarget() override     { return &next; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override    { ids.add (juce::StandardApplicationCommandIDs::quit); }

        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Quit", {}, "Application", 0);
            info.addDefaultKeypress ('q', juce::ModifierKeys::ctrlModifier);
        }

        bool perform (const InvocationInfo&) override
        {
            project.closeProjectAsync ({}, [this] (bool closed) { answered = true; quitting = closed; });
            return true;
        }

        QvProject& project;
        juce::ApplicationCommandTarget& next;
        bool answered = false, quitting = false;
    };
}

// "Save Project?" is a box of buttons alone: GO typed while the quit builds it fires, and
// the panic key typed right after stops the sound GO started and nothing else; the
// question stays on screen, unanswered, until the operator answers it. Ctrl+Q on a changed
// show while a sound plays, then GO (space) and Shift+Escape 0, 2 and 5 ms apart, as a
// hand types them.
TEST_F (KeysReadAheadOnOwnDisplay, GoAndThePanicTypedAsTheSaveQuestionOpensActInTheirOrderAndLeaveItAsked)
{
    ASSERT_TRUE (XTestInput::isAvailable());
    ShowRig showRig (configHome);
    ASSERT_NE (showRig.device, nullptr);
    auto& window = showRig.window;
    auto& watch = showRig.watch;
    auto& commands = showRig.commands;
    auto* show = showRig.show;
    auto& project = *showRig.rig.dm->getProject();
    DialogUserPrompts dialogs;
    QuitCommand quit (project, showRig.ui);

    struct InUse
    {
        InUse (ShowRig& r, DialogUserPrompts& d, QuitCommand& q) : rig (r)
        {
            rig.rig.dm->setUserPrompts (&d);
            d.setMainComponent (&rig.window);
            rig.commands.registerAllCommandsForTarget (&q);
            rig.commands.setFirstCommandTarget (&q);
        }

        ~InUse()
        {
            rig.commands.setFirstCommandTarget (&rig.ui);
            rig.rig.dm->setUserPrompts (&rig.rig.prompts);
        }

        ShowRig& rig;
    } inUse (showRig, dialogs, quit);
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return showRig.sounds.getLast()->getDuration() > 0; }));

    Performed performed;
    commands.addListener (&performed);

    for (int apartMs : { 0, 2, 5 })
    {
        SCOPED_TRACE (juce::String (apartMs) + " ms apart");
        project.setDescription ("edited");
        project.setChanged();
        quit.answered = false;

        window.toFront (true);
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        show->setNextCue (showRig.sounds[0]);
        showRig.rig.dm->getCueListManager()->fireNextOnArmedList();
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return watch.isSounding(); }));
        performed.ids.clear();

        using Clock = OutputWatch::Clock;
        std::atomic<bool> sent { false }, pressedOk { false };
        std::atomic<Clock::rep> panicAt { 0 };

        std::thread hand ([&]
        {
            auto ok = XTestInput::pressKeys ({ XK_Control_L, XK_q });
            std::this_thread::sleep_for (std::chrono::milliseconds (apartMs));
            ok = ok && XTestInput::pressKeys ({ XK_space });
            std::this_thread::sleep_for (std::chrono::milliseconds (apartMs));
            panicAt = Clock::now().time_since_epoch().count();
            pressedOk = ok && XTestInput::pressKeys ({ XK_Shift_L, XK_Escape });
            sent = true;
        });

        const auto expected = juce::Array<juce::CommandID> ({ juce::StandardApplicationCommandIDs::quit,
                                                              CommandIDs::fireNextCue, CommandIDs::stopAllAudioCues });
        ModelTestRig::pumpUntil ([&] { return sent && performed.ids.size() >= expected.size(); });
        hand.join();
        ASSERT_TRUE (pressedOk);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        // GO fired the next cue, then the panic stopped it: silent from the panic on,
        // through the list's ticks.
        EXPECT_EQ (performed.ids, expected);
        EXPECT_EQ (show->getCurrentCue(), showRig.sounds[1]) << "GO was lost";
        const auto panic = Clock::time_point (Clock::duration (panicAt.load()));
        EXPECT_GT (watch.getSilenceBegan(), panic);
        EXPECT_FALSE (watch.isSounding()) << "the cue GO fired sounds after the panic";

        // The question stays, unanswered.
        auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (box, nullptr) << "the question went";
        EXPECT_EQ (box->getName(), "Save Project?");
        EXPECT_TRUE (box->isShowing());
        EXPECT_TRUE (project.isAskingToClose());
        EXPECT_FALSE (quit.answered);

        if (apartMs == 5)
        {
            waitUntilScreenShowsCurrentPicture (*box);
            writeScreenToArtifacts ("corvane-save-question-after-go-and-panic.png");
        }

        // Cancel: the show goes on, changed.
        box->exitModalState (0);
        ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return quit.answered; }));
        EXPECT_FALSE (quit.quitting);
        EXPECT_EQ (showRig.rig.dm->getCueListManager()->getNumCueLists(), 1);
    }

    commands.removeListener (&performed);
}
