/*
 * Checks how the program reads its command line, hands it to a copy that already runs, sets its
 * priority, asks the user and quits. The hand-over tests use a real Unix socket in a temporary
 * folder, with further InstanceHandover objects, some on threads of their own, as the later
 * starts. The dialog tests open real windows and are skipped without a display: they ask, run the
 * message loop until the box is modal, end its modal state and run the loop again until the answer
 * arrives. Answers and handed-over lines are waited for with dispatchUntil, because they need not
 * be there when the call returns.
 */
#include <optional>
#include <gtest/gtest.h>

#include "app/Corvane2Application.h"
#include "app/DialogUserPrompts.h"
#include "app/InstanceHandover.h"
#include "app/ProcessPriority.h"
#include "common/ChildNamed.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"
#include "ui/WidgetPrompts.h"

#include <atomic>
#include <memory>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    // A folder under an unused temporary name, deleted with its contents at the end of the test.
    // temp must stay declared before folder, which is initialised from it. The destructor's body
    // runs before the members go, so the folder is removed before TemporaryFile does its own
    // clean-up.
    struct TempFolder
    {
        juce::TemporaryFile temp;
        juce::File folder { temp.getFile() };

        TempFolder()    { folder.createDirectory(); }
        ~TempFolder()   { folder.deleteRecursively(); }
    };

    /** Lets the message loop run until the condition holds, at most about five seconds. */
    template <typename Condition>
    bool dispatchUntil (Condition&& condition)
    {
        // The condition is tested before each slice of 50 ms, so one that already holds costs no
        // waiting. It is called many times and must not change anything itself.
        for (int i = 0; i < 100 && ! condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        // Asked once more, so that a change during the last slice still counts.
        return condition();
    }

    // An unset DISPLAY and an empty one both count as no display.
    bool hasDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }
}

//==============================================================================
TEST (ApplicationCommandLine, OpensAPathToAnExistingFileRelativeToTheWorkingFolderOrTheMostRecentProject)
{
    using Action = Corvane2Application::StartupRequest::Action;

    TempFolder temp;
    const auto project = temp.folder.getChildFile ("my show.rack2");
    ASSERT_TRUE (project.replaceWithText ("x"));
    const auto missing = temp.folder.getChildFile ("gone.rack2").getFullPathName();
    const auto folder = temp.folder.getFullPathName();
    const auto path = project.getFullPathName();

    struct Case { juce::String commandLine; bool openOnStartup; Action action; bool opensProject; };

    // An unquoted path may contain spaces, since the whole line is taken as one path; that is why
    // "--extra" after it names a file that does not exist. In the fourth row /tmp/a would become
    // "/tmp"/a", so quotes inside the path must be dropped too. The most recent project is asked
    // for when the line is empty or holds just a pair of quotes: a path that leads nowhere, or to
    // a folder, gives nothing even with the option on. "~" is not expanded.
    for (auto c : { Case { path,                       false, Action::openFile,       true },
                    Case { "\"" + path + "\"",         false, Action::openFile,       true },
                    Case { "\"" + path + "\"",         true,  Action::openFile,       true },
                    Case { "\"/" + path.substring (1).replace ("/", "\"/") + "\"", false, Action::openFile, true },
                    Case { missing,                    true,  Action::nothing,        false },
                    Case { folder,                     true,  Action::nothing,        false },
                    Case { path + " --extra",          true,  Action::nothing,        false },
                    Case { "",                         false, Action::nothing,        false },
                    Case { "",                         true,  Action::openMostRecent, false },
                    Case { "\"\"",                     true,  Action::openMostRecent, false },
                    Case { "my show.rack2",            true,  Action::openFile,       true },
                    Case { "\"my show.rack2\"",        false, Action::openFile,       true },
                    Case { "./my show.rack2",          false, Action::openFile,       true },
                    Case { "../" + temp.folder.getFileName() + "/my show.rack2", false, Action::openFile, true },
                    Case { "gone.rack2",               true,  Action::nothing,        false },
                    Case { "~/my show.rack2",          false, Action::nothing,        false } })
    {
        SCOPED_TRACE (c.commandLine + (c.openOnStartup ? " (OpenProjectOnStartup)" : ""));
        const auto request = Corvane2Application::parseCommandLine (c.commandLine, c.openOnStartup, temp.folder);
        EXPECT_EQ (request.action, c.action);
        // Compared in both directions: a request that opens nothing must not carry the project's
        // path either.
        EXPECT_EQ (request.file == project, c.opensProject);
    }
}

// A later start hands over the path as it meant it: from its own working folder.
TEST (ApplicationCommandLine, ARelativePathIsHandedOverAbsolute)
{
    const juce::File cwd ("/home/user/Shows");

    struct Case { juce::String commandLine, handedOver; };

    // A relative path comes out quoted whether or not it went in quoted, while an absolute one
    // passes through unchanged. An empty line stays empty and does not turn into the working
    // folder. None of these files is created, so the result cannot depend on finding them.
    for (auto c : { Case { "my show.rack2",           "\"/home/user/Shows/my show.rack2\"" },
                    Case { "\"sets/a.rack2\"",        "\"/home/user/Shows/sets/a.rack2\"" },
                    Case { "/tmp/b.rack2",            "/tmp/b.rack2" },
                    Case { "\"/tmp/b.rack2\"",        "\"/tmp/b.rack2\"" },
                    Case { "",                        "" } })
    {
        SCOPED_TRACE (c.commandLine);
        EXPECT_EQ (Corvane2Application::makePathAbsolute (c.commandLine, cwd), c.handedOver);
    }
}

//==============================================================================
TEST (ApplicationInstanceHandover, ASecondStartHandsItsCommandLineToTheRunningOne)
{
    TempFolder temp;
    const auto socket = temp.folder.getChildFile ("instance.socket");

    juce::StringArray received;
    // Held by pointer so that the test can destroy it halfway and see what becomes of the socket
    // file.
    auto running = std::make_unique<InstanceHandover> (socket);
    running->onCommandLine = [&] (const juce::String& line) { received.add (line); };
    ASSERT_EQ (running->start ("first start"), InstanceHandover::Result::firstInstance);
    EXPECT_TRUE (socket.exists());

    // The empty line is a real hand-over too: a start without a file must still reach the running
    // copy. The last line has a letter that takes two bytes in UTF-8, so a length counted in
    // characters would cut off its end.
    for (auto line : { juce::String ("\"/home/user/Shows/my show.rack2\""), juce::String(),
                       juce::String (juce::CharPointer_UTF8 ("/tmp/sh\xc3\xb6w.rack2")) })
    {
        SCOPED_TRACE (line);
        // The wait is for a longer list, not for a certain text; otherwise the empty line could
        // not be told from nothing received.
        const auto before = received.size();
        InstanceHandover second (socket);
        // This call blocks the message thread until it has its answer, so the running side has to
        // accept and reply without the help of the message loop.
        EXPECT_EQ (second.start (line), InstanceHandover::Result::handedOver);
        ASSERT_TRUE (dispatchUntil ([&] { return received.size() > before; }));
        EXPECT_EQ (received[before], line);
    }

    // Destroying the running copy removes its socket file, which leaves the name free for the next
    // start.
    running.reset();
    EXPECT_FALSE (socket.exists());

    // with the first one gone, the next start is the running one itself
    InstanceHandover next (socket);
    EXPECT_EQ (next.start ({}), InstanceHandover::Result::firstInstance);
}

TEST (ApplicationInstanceHandover, AStartWhileTheRunningOneQuitsWaitsAndRunsOnItsOwn)
{
    TempFolder temp;
    const auto socket = temp.folder.getChildFile ("instance.socket");

    juce::StringArray received;
    auto running = std::make_unique<InstanceHandover> (socket);
    running->onCommandLine = [&] (const juce::String& line) { received.add (line); };
    ASSERT_EQ (running->start ({}), InstanceHandover::Result::firstInstance);
    // From here the running copy behaves like one that is quitting: it still holds the socket but
    // turns hand-overs away.
    running->setRefusing (true);

    std::atomic<int> result { -1 };
    std::unique_ptr<InstanceHandover> second;
    // start does not return while it is being refused, so it needs a thread of its own; this
    // thread has to stay free to destroy the running copy. second is a plain pointer written by
    // the starter thread, so it may be read here only after the join.
    std::thread starter ([&]
    {
        second = std::make_unique<InstanceHandover> (socket);
        result = (int) second->start ("/show.rack2");
    });

    // the later start keeps asking while the running one still listens
    juce::Thread::sleep (400);
    // Still -1 means that start has not returned. This is EXPECT and not ASSERT because leaving
    // the test with a std::thread that was not joined ends the whole process.
    EXPECT_EQ (result.load(), -1);

    running.reset();
    starter.join();

    EXPECT_EQ (result.load(), (int) InstanceHandover::Result::firstInstance);
    EXPECT_TRUE (socket.exists());   // the new one's, not removed by the one that went
    // A condition that never holds keeps the loop running for the full 100 x 50 ms, so that a line
    // delivered late to the old copy would still show up in received.
    dispatchUntil ([] { return false; });
    EXPECT_TRUE (received.isEmpty());

    // and it takes hand-overs itself
    juce::String taken;
    second->onCommandLine = [&] (const juce::String& line) { taken = line; };
    // A third start proves that the socket file seen above has a listener behind it and is not
    // just a leftover.
    InstanceHandover third (socket);
    EXPECT_EQ (third.start ("/next.rack2"), InstanceHandover::Result::handedOver);
    EXPECT_TRUE (dispatchUntil ([&] { return taken == "/next.rack2"; }));
}

TEST (ApplicationInstanceHandover, AQuitThatWasCancelledTakesHandOversAgain)
{
    TempFolder temp;
    const auto socket = temp.folder.getChildFile ("instance.socket");

    juce::String received;
    InstanceHandover running (socket);
    running.onCommandLine = [&] (const juce::String& line) { received = line; };
    ASSERT_EQ (running.start ({}), InstanceHandover::Result::firstInstance);

    running.setRefusing (true);
    std::atomic<int> result { -1 };
    std::thread starter ([&]
    {
        InstanceHandover second (socket);
        result = (int) second.start ("/show.rack2");
    });

    // Gives the other thread time to be refused at least once. The same call to start must then
    // succeed after the refusal is lifted, without being made again.
    juce::Thread::sleep (300);
    running.setRefusing (false);
    // The join holds up the message thread, so the hand-over has to complete without it; the line
    // itself is waited for afterwards.
    starter.join();

    EXPECT_EQ (result.load(), (int) InstanceHandover::Result::handedOver);
    EXPECT_TRUE (dispatchUntil ([&] { return received == "/show.rack2"; }));
}

TEST (ApplicationInstanceHandover, ASocketLeftByAKilledRunIsReplaced)
{
    TempFolder temp;
    const auto socket = temp.folder.getChildFile ("instance.socket");

    // bound and closed without removing the file: what a killed process leaves
    const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    // Zeroed first: strncpy copies at most one byte less than the array holds, so the last byte
    // stays the terminating zero.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    strncpy (address.sun_path, socket.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
    ASSERT_EQ (::bind (fd, (const sockaddr*) &address, sizeof (address)), 0);
    ::close (fd);
    // Closing a Unix socket leaves its file in place. A start that went by the file's existence
    // alone would take this for a running copy.
    ASSERT_TRUE (socket.exists());

    InstanceHandover start (socket);
    EXPECT_EQ (start.start ("x"), InstanceHandover::Result::firstInstance);

    juce::String received;
    start.onCommandLine = [&] (const juce::String& line) { received = line; };
    // The replaced socket must also work, so another start hands its line over through it.
    InstanceHandover second (socket);
    EXPECT_EQ (second.start ("/a.rack2"), InstanceHandover::Result::handedOver);
    EXPECT_TRUE (dispatchUntil ([&] { return received == "/a.rack2"; }));
}

TEST (ApplicationInstanceHandover, APathTooLongForASocketRunsAlone)
{
    // On Linux sun_path holds 108 bytes, so a file name of 120 characters is too long before its
    // folder is even added.
    const auto socket = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile (juce::String::repeatedString ("x", 120));
    InstanceHandover start (socket);
    // Without a usable socket, start reports this as a result of its own and neither waits nor
    // claims to be the first.
    EXPECT_EQ (start.start ({}), InstanceHandover::Result::unavailable);
}

//==============================================================================
TEST (ApplicationProcessPriority, MapsClassesToNiceValuesLinuxAllows)
{
    using C = ProcessPriority::Class;
    // lowest is the smallest nice value the system permits, where 20 means that no value may be
    // lowered at all; current is the thread's nice value before the change.
    struct Case { const char* name; C c; bool lowered; int lowest; int current; int expected; };

    // The classes aim at 0, -5 and -10, and a lowered thread at 5 more. The result is the larger
    // of that aim and the smaller of lowest and current. Realtime with a floor of -3 from 0: the
    // larger of -10 and -3 is -3. Normal from 5 without privilege: the larger of 0 and 5 is 5,
    // because a nice value once raised cannot come down again. Normal from -10: the larger of 0
    // and -10 is 0, as going up needs no privilege.
    for (auto t : { Case { "normal",                          C::normal,   false, -20,  0,   0 },
                    Case { "high",                            C::high,     false, -20,  0,  -5 },
                    Case { "realtime",                        C::realtime, false, -20,  0, -10 },
                    Case { "message thread under realtime",   C::realtime, true,  -20,  0,  -5 },
                    Case { "message thread under normal",     C::normal,   true,  -20,  0,   5 },
                    Case { "no privilege: stays",             C::realtime, false,  20,  0,   0 },
                    Case { "no privilege: lowered still goes up", C::high, true,   20,  0,   0 },
                    Case { "no privilege, lowered under normal", C::normal, true,  20,  0,   5 },
                    Case { "floor of -3 stops realtime",      C::realtime, false,  -3,  0,  -3 },
                    Case { "cannot come back below the floor", C::normal,  false,  20,  5,   5 },
                    Case { "back to normal is always allowed", C::normal,  false,  20, -10,  0 } })
    {
        SCOPED_TRACE (t.name);
        EXPECT_EQ (ProcessPriority::targetNice (t.c, t.lowered, t.lowest, t.current), t.expected);
    }
}

TEST (ApplicationProcessPriority, RealtimeClassNeverGivesTheMessageThreadARealtimePolicy)
{
    // Both are read before the class changes, because the expected value is worked out from the
    // nice value the thread started with.
    const auto lowest = ProcessPriority::getLowestAllowedNice();
    const auto startNice = ProcessPriority::getThreadNice();

    ProcessPriority::setProcessPriorityClass (ProcessPriority::Class::realtime);
    EXPECT_EQ (ProcessPriority::getProcessPriorityClass(), ProcessPriority::Class::realtime);
    // The 0 stands for the calling thread. Despite its name the class must act through the nice
    // value and leave the ordinary scheduling policy in place.
    EXPECT_EQ (::sched_getscheduler (0), SCHED_OTHER);
    EXPECT_EQ (ProcessPriority::getThreadNice(),
               ProcessPriority::targetNice (ProcessPriority::Class::realtime, false, lowest, startNice));

    // The second step starts from the nice value the class left behind, not from the one at the
    // start of the test.
    const auto classNice = ProcessPriority::getThreadNice();
    ProcessPriority::lowerCurrentThreadBelowNormal();
    EXPECT_EQ (::sched_getscheduler (0), SCHED_OTHER);
    EXPECT_EQ (ProcessPriority::getThreadNice(),
               ProcessPriority::targetNice (ProcessPriority::Class::realtime, true, lowest, classNice));
    EXPECT_GT (ProcessPriority::getThreadNice(), classNice);

    // Priority belongs to the process and its threads, so without this the tests that run later in
    // the same process would inherit it.
    ProcessPriority::resetForTests();
}

//==============================================================================
TEST (ApplicationDialogPrompts, DialogsShowWithTheProgramsLookAndAnswerTheirResult)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    DialogUserPrompts prompts;
    juce::Component main;
    main.setBounds (100, 100, 600, 400);
    main.addToDesktop (0);
    // Given so that the box has something to centre on; its position is checked against this
    // component below.
    prompts.setMainComponent (&main);

    struct Case { const char* name; bool confirm; int expected; };

    // A modal result of 1 confirms. The window's close button must arrive as 0, the same as a
    // refusal.
    for (auto c : { Case { "confirming button", true, 1 }, Case { "close button", false, 0 } })
    {
        SCOPED_TRACE (c.name);
        auto content = std::make_unique<juce::Component>();
        content->setSize (200, 100);
        // Ownership of the content moves into the call below. The SafePointer turns to nullptr
        // when the component is deleted, which is how the test sees that the dialog did not keep
        // or leak it.
        const juce::Component::SafePointer<juce::Component> shown (content.get());
        int result = -1;
        prompts.runDialogAsync (std::move (content), "Chain Settings", [&] (int r, juce::Component&) { result = r; });

        // ASSERT, because the lines below use the dialog without a check for nullptr.
        ASSERT_TRUE (dispatchUntil ([] { return dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; }));
        auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        EXPECT_EQ (dialog->getName(), "Chain Settings");
        EXPECT_EQ (dialog->getBackgroundColour(), juce::Colour (0xFFD3D3D3));
        EXPECT_TRUE (dialog->isResizable());
        EXPECT_NE (dialog->getCloseButton(), nullptr);
        EXPECT_EQ (dialog->getContentComponent(), shown.getComponent());
        EXPECT_LE (dialog->getBounds().getCentre().getDistanceFrom (main.getScreenBounds().getCentre()), 5);

        if (c.confirm)
            dialog->exitModalState (1);
        else
            dialog->closeButtonPressed();

        EXPECT_TRUE (dispatchUntil ([&] { return result != -1; }));
        EXPECT_EQ (result, c.expected);
        EXPECT_TRUE (dispatchUntil ([&] { return shown == nullptr; }));   // gone after the answer
    }
}

TEST (ApplicationDialogPrompts, QuestionsReadYesAndNo)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    DialogUserPrompts prompts;

    for (auto answer : { 1, 0 })
    {
        SCOPED_TRACE (answer);
        // Empty until the callback runs, so that "No" can be told from no answer yet.
        std::optional<bool> confirmed;
        prompts.askRemoveChainAsync ("Chain 1", [&] (bool yes) { confirmed = yes; });
        ASSERT_TRUE (dispatchUntil ([] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; }));

        auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        EXPECT_EQ (box->getNumButtons(), 2);
        const auto texts = buttonTextsOf (*box);
        EXPECT_TRUE (texts.contains ("Yes"));
        EXPECT_TRUE (texts.contains ("No"));
        // Takes the place of a click: the box ends with 1 for "Yes" or 0 for "No".
        box->exitModalState (answer);

        EXPECT_TRUE (dispatchUntil ([&] { return confirmed.has_value(); }));
        EXPECT_EQ (confirmed, std::optional<bool> (answer == 1));
    }

    // The form that would wait shows nothing and says "No".
    EXPECT_FALSE (prompts.askRemoveChain ("Chain 1"));
    // The waiting form must return without leaving a box open behind it.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

// Without a compositor the main window shows what a closed box covered only once it
// paints there: it does so before the question returns, not when the loop gets to it.
TEST (ApplicationDialogPrompts, TheAreaUnderAClosedBoxIsPaintedAtOnce)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // Records how often it was painted and where. getUnion gives the smallest rectangle around
    // both areas, so an area repainted in several pieces still adds up.
    struct Painted : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::darkgrey);
            ++paints;
            painted = painted.getUnion (g.getClipBounds());
        }

        int paints = 0;
        juce::Rectangle<int> painted;
    };

    Painted main;
    main.setBounds (100, 100, 600, 400);
    main.addToDesktop (0);
    main.setVisible (true);
    // The window's first paint has to be over before the question is asked, or it could pass for
    // the repaint under test.
    ASSERT_TRUE (dispatchUntil ([&] { return main.paints > 0; }));

    DialogUserPrompts prompts;
    prompts.setMainComponent (&main);

    struct Case { const char* name; std::function<void()> ask; };
    bool answered = false;

    // Each entry asks and runs the loop until the answer is in, then returns. What main has
    // painted by then is all that counts; nothing after ask gives the loop another turn.
    for (auto& c : { Case { "name box", [&] { answered = false;
                                              prompts.askForTextAsync ("Rename", "Name", "A", [&] (bool, const juce::String&) { answered = true; });
                                              dispatchUntil ([&] { return answered; }); } },
                     Case { "question", [&] { answered = false;
                                             prompts.askRemoveChainAsync ("Chain 1", [&] (bool) { answered = true; });
                                             dispatchUntil ([&] { return answered; }); } } })
    {
        SCOPED_TRACE (c.name);
        juce::Rectangle<int> boxArea;

        // Posted before the question but run by the loop inside ask, when the box is already
        // modal. A failed ASSERT in here leaves just this lambda; boxArea then stays empty and the
        // check after ask stops the test.
        juce::MessageManager::callAsync ([&]
        {
            auto* box = juce::Component::getCurrentlyModalComponent();
            ASSERT_NE (box, nullptr);
            // The box's screen position is turned into main's coordinates and cut to main's
            // bounds, since main can paint no part of the box that hangs over its edge.
            boxArea = main.getLocalArea (nullptr, box->getScreenBounds()).getIntersection (main.getLocalBounds());
            // Cleared just before the box closes, so that paints made while it was open do not
            // count.
            main.paints = 0;
            main.painted = {};
            box->exitModalState (0);
        });

        c.ask();
        ASSERT_FALSE (boxArea.isEmpty());
        EXPECT_GT (main.paints, 0);
        EXPECT_TRUE (main.painted.contains (boxArea)) << main.painted.toString() << " " << boxArea.toString();
    }
}

// The file chooser in the program's look: the main window's dark background, white
// names in the list and on the labels. A picture of it lands in build/artifacts/.
TEST (ApplicationDialogPrompts, TheFileChooserIsDarkWithReadableText)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    TempFolder temp;
    ASSERT_TRUE (temp.folder.getChildFile ("Evening Show.rack2").replaceWithText ("x"));
    ASSERT_TRUE (temp.folder.getChildFile ("Matinee.rack2").replaceWithText ("x"));

    OrvelleLookAndFeel look;
    // Set before the prompts are made and the chooser opens. look is a local object, so the
    // default must be put back before the test returns, as the last line does.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    DialogUserPrompts prompts;
    bool checked = false;

    // Tries every 50 ms, up to 100 more times, until the chooser is the modal component. The
    // function hands itself to the timer by reference, so it and the other locals must live until
    // the loop has run the last call. triesLeft is copied, because the call it belongs to has
    // returned by the time the timer fires.
    std::function<void (int)> inspect = [&] (int triesLeft)
    {
        auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());

        if (box == nullptr)
        {
            if (triesLeft > 0)
                juce::Timer::callAfterDelay (50, [&, triesLeft] { inspect (triesLeft - 1); });

            return;
        }

        EXPECT_EQ (box->getBackgroundColour(), ThemeColours::panelBackground);

        juce::Component* list = nullptr;
        // The file list sits somewhere below the box, so the search walks all children and
        // recognises it by type rather than by name.
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            if (dynamic_cast<juce::DirectoryContentsDisplayComponent*> (&c) != nullptr)
                list = &c;

            for (auto* child : c.getChildren())
                find (*child);
        };
        find (*box);
        // A failure here returns from the lambda alone; checked then stays false and the end of
        // the test reports it.
        ASSERT_NE (list, nullptr);

        const auto text = list->findColour (juce::DirectoryContentsDisplayComponent::textColourId);
        const auto behind = list->findColour (juce::ListBox::backgroundColourId);
        // Brightness runs from 0 to 1. White on a grey of 0x38 gives 1.0 - 0.22 = 0.78 and passes;
        // mid-grey text of 0.5 on the same ground gives 0.28 and fails.
        EXPECT_GT (std::abs (text.getPerceivedBrightness() - behind.getPerceivedBrightness()), 0.6f);
        EXPECT_GT (std::abs (box->findColour (juce::Label::textColourId).getPerceivedBrightness()
                             - box->getBackgroundColour().getPerceivedBrightness()), 0.6f);

        // The list reads its folder in the background, so the picture waits half a second for the
        // names to appear. box is copied into the lambda because it is a local of a call that will
        // be over by then.
        juce::Timer::callAfterDelay (500, [&, box]
        {
            const auto shot = box->createComponentSnapshot (box->getLocalBounds());
            const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
            folder.createDirectory();
            juce::FileOutputStream out (folder.getChildFile ("corvane-file-chooser.png"));

            // When the picture cannot be written the test goes on; the colours have been checked
            // by then.
            if (out.openedOk())
            {
                // FileOutputStream opens an existing file at its end. Going back to 0 and
                // truncating replaces the last run's picture instead of adding to it.
                out.setPosition (0);
                out.truncate();
                juce::PNGImageFormat().writeImageToStream (shot, out);
            }

            checked = true;
            box->exitModalState (0);
        });
    };

    // Posted first, as the wait below is what runs the loop; the chooser may open before or after
    // the first try.
    juce::MessageManager::callAsync ([&] { inspect (100); });
    // An empty File is a valid answer, meaning that nothing was chosen, so the optional is needed
    // to tell it from no answer.
    std::optional<juce::File> chosen;
    prompts.chooseFileToOpenAsync ("Open project", temp.folder, "*.rack2", [&] (const juce::File& f) { chosen = f; });
    EXPECT_TRUE (dispatchUntil ([&] { return chosen.has_value(); }));
    EXPECT_EQ (chosen, std::optional<juce::File> (juce::File()));
    EXPECT_TRUE (checked);

    // The form that would wait shows no chooser and gives no file.
    EXPECT_EQ (prompts.chooseFileToOpen ("Open project", temp.folder, "*.rack2"), juce::File());
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

namespace
{
    // Gives nullptr both when nothing is modal and when the modal component is of another type, so
    // it can serve directly as a wait condition.
    template <typename Type>
    Type* modalOfType()
    {
        return dynamic_cast<Type*> (juce::Component::getCurrentlyModalComponent());
    }
}

// The forms a running show can reach return at once; the box answers later, and the
// message loop goes on meanwhile.
TEST (ApplicationDialogPrompts, QuestionsWithoutWaitingReadYesAndNoAndAnswerOnceClosed)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    DialogUserPrompts prompts;

    for (auto answer : { 1, 0 })
    {
        SCOPED_TRACE (answer);
        int answers = 0;
        bool confirmed = false;
        // Filled once the box is up. If it reads nullptr inside the answer, the box was deleted
        // before the answer ran.
        juce::Component::SafePointer<juce::Component> shownBox;
        bool boxGoneAtTheAnswer = false;
        prompts.askOkCancelAsync ("Delete?", "Do you want to delete it?", "Yes", "No",
                                  [&] (bool yes) { ++answers; confirmed = yes; boxGoneAtTheAnswer = shownBox == nullptr; });
        // Still 0 straight after the call: the question returned without waiting and without
        // answering early.
        EXPECT_EQ (answers, 0);

        ASSERT_TRUE (dispatchUntil ([] { return modalOfType<juce::AlertWindow>() != nullptr; }));
        auto* box = modalOfType<juce::AlertWindow>();
        shownBox = box;
        // The comparison includes the order, so "Yes" has to come first.
        EXPECT_EQ (buttonTextsOf (*box), juce::StringArray ({ "Yes", "No" }));
        box->exitModalState (answer);

        EXPECT_TRUE (dispatchUntil ([&] { return answers == 1; }));
        EXPECT_EQ (confirmed, answer == 1);

        // Posted: the answer runs after the framework's own callback, which deletes the box.
        EXPECT_TRUE (boxGoneAtTheAnswer);
        // The next round looks for whatever box is modal, so this one must be gone before it
        // starts.
        EXPECT_TRUE (dispatchUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    }
}

TEST (ApplicationDialogPrompts, TheSaveQuestionWithoutWaitingReadsYesNoCancelAndGivesEachAnswer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    DialogUserPrompts prompts;

    // The results do not follow the order of the buttons: "Yes" is 1, "No" is 2 and "Cancel" is 0.
    // Mixing up the last two would drop changes when the user meant to stay.
    for (auto answer : { 1, 2, 0 })
    {
        SCOPED_TRACE (answer);
        int answers = 0, given = -1;
        juce::Component::SafePointer<juce::Component> shownBox;
        bool boxGoneAtTheAnswer = false;
        prompts.askYesNoCancelAsync ("Save Project?", "Do you want to save the changes to the current project?",
                                     [&] (int a) { ++answers; given = a; boxGoneAtTheAnswer = shownBox == nullptr; });
        EXPECT_EQ (answers, 0);

        ASSERT_TRUE (dispatchUntil ([] { return modalOfType<juce::AlertWindow>() != nullptr; }));
        auto* box = modalOfType<juce::AlertWindow>();
        shownBox = box;
        EXPECT_EQ (box->getName(), "Save Project?");
        EXPECT_EQ (buttonTextsOf (*box), juce::StringArray ({ "Yes", "No", "Cancel" }));
        box->exitModalState (answer);

        EXPECT_TRUE (dispatchUntil ([&] { return answers == 1; }));
        // The box's result is passed on as it is, not reduced to yes or no as in the two-button
        // question.
        EXPECT_EQ (given, answer);
        EXPECT_TRUE (boxGoneAtTheAnswer);   // the close or load it starts runs outside the box's callback
        EXPECT_TRUE (dispatchUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    }
}

TEST (ApplicationDialogPrompts, MessagesWithAButtonOfTheirOwnAndDialogsWithoutWaiting)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    DialogUserPrompts prompts;
    prompts.showMessageWithButton ("No Midi Device Selected", "No midi device has been selected.", "Ok");
    ASSERT_TRUE (dispatchUntil ([] { return modalOfType<juce::AlertWindow>() != nullptr; }));
    EXPECT_EQ (buttonTextsOf (*modalOfType<juce::AlertWindow>()), juce::StringArray ("Ok"));
    // The box must be ended here although nobody waits for its answer; left open, it would be the
    // modal component the next wait finds.
    modalOfType<juce::AlertWindow>()->exitModalState (0);
    EXPECT_TRUE (dispatchUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));

    // A dialog around content it owns: the answer gets the content, which goes afterwards.
    auto content = std::make_unique<juce::Component>();
    content->setSize (200, 100);
    const juce::Component::SafePointer<juce::Component> owned (content.get());
    int result = -1;
    bool answeredWithItsContent = false;
    // The callback gets the content by reference, so the content must still exist at that moment.
    // Comparing addresses shows that it is the same object that was handed in, not another one.
    prompts.runDialogAsync (std::move (content), "Midi Filter Editor",
                            [&] (int r, juce::Component& c) { result = r; answeredWithItsContent = &c == owned.getComponent(); });
    EXPECT_EQ (result, -1);

    ASSERT_TRUE (dispatchUntil ([] { return modalOfType<juce::DialogWindow>() != nullptr; }));
    auto* dialog = modalOfType<juce::DialogWindow>();
    EXPECT_EQ (dialog->getName(), "Midi Filter Editor");
    EXPECT_EQ (dialog->getContentComponent(), owned.getComponent());
    dialog->exitModalState (1);

    EXPECT_TRUE (dispatchUntil ([&] { return result == 1; }));
    EXPECT_TRUE (answeredWithItsContent);
    EXPECT_TRUE (dispatchUntil ([&] { return owned == nullptr; }));

    // The file chooser, dismissed: no file.
    bool chosen = false;
    // Starts with a path that is not empty, so that the empty File at the end can only have come
    // from the callback.
    juce::File file ("/nowhere");
    prompts.chooseFileToOpenAsync ("Please Select Audio File", juce::File::getSpecialLocation (juce::File::tempDirectory),
                                   "*.wav", [&] (const juce::File& f) { chosen = true; file = f; });
    EXPECT_FALSE (chosen);
    ASSERT_TRUE (dispatchUntil ([] { return modalOfType<juce::FileChooserDialogBox>() != nullptr; }));
    EXPECT_EQ (modalOfType<juce::FileChooserDialogBox>()->getBackgroundColour(), ThemeColours::panelBackground);
    modalOfType<juce::FileChooserDialogBox>()->exitModalState (0);
    EXPECT_TRUE (dispatchUntil ([&] { return chosen; }));
    EXPECT_EQ (file, juce::File());
    EXPECT_TRUE (dispatchUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
}

//==============================================================================
TEST (ApplicationQuitRequest, KeepsTheRunningMarkerUntilTheQuitIsCertain)
{
    for (auto userCancels : { true, false })
    {
        SCOPED_TRACE (userCancels ? "save question cancelled" : "project closed");
        juce::StringArray order;
        Corvane2Application::QuitSteps steps;
        steps.closeProject = [&] (std::function<void (bool)> then) { order.add ("closeProject"); then (! userCancels); };
        steps.removeRunningMarker = [&] { order.add ("removeRunningMarker"); };
        steps.suspendAudio = [&] { order.add ("suspendAudio"); };
        steps.stopMeters = [&] { order.add ("stopMeters"); };
        steps.letMessagesRun = [&] (std::function<void()> then) { order.add ("letMessagesRun"); then(); };
        steps.postQuit = [&] { order.add ("postQuit"); };

        std::optional<bool> quitting;
        Corvane2Application::runQuitRequest (steps, [&] (bool q) { quitting = q; });
        EXPECT_EQ (quitting, std::optional<bool> (! userCancels));

        if (userCancels)
            EXPECT_EQ (order.joinIntoString (","), "closeProject");
        else
            EXPECT_EQ (order.joinIntoString (","),
                       "closeProject,removeRunningMarker,suspendAudio,stopMeters,letMessagesRun,postQuit");
    }
}

TEST (ApplicationInstanceHandover, AClientTricklingBytesDoesNotHoldTheServer)
{
    TempFolder temp;
    const auto socket = temp.folder.getChildFile ("instance.socket");

    juce::StringArray received;
    InstanceHandover running (socket);
    running.onCommandLine = [&] (const juce::String& line) { received.add (line); };
    ASSERT_EQ (running.start ({}), InstanceHandover::Result::firstInstance);

    // one byte every 500 ms of a message announced as 1000 bytes, for longer than any deadline
    std::atomic<bool> stop { false };
    // Seventeen bytes at one every 500 ms keep the connection busy for about 8.5 seconds, longer
    // than the 6 seconds the second start is given. A server that read this client to its end
    // before taking the next would therefore fail the test.
    std::thread trickler ([&]
    {
        const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        strncpy (address.sun_path, socket.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);

        if (::connect (fd, (const sockaddr*) &address, sizeof (address)) == 0)
        {
            // The first four bytes are the length, lowest byte first: 0xe8 + 0x03 x 256 = 232 +
            // 768 = 1000. Thirteen bytes of text follow, so the message never becomes complete.
            const unsigned char bytes[] = { 0xe8, 0x03, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm' };

            for (auto b : bytes)
            {
                // The server may drop this connection at any time. Without MSG_NOSIGNAL the next
                // send would then raise SIGPIPE and end the test process; with it, send fails and
                // the loop stops.
                if (stop || ::send (fd, &b, 1, MSG_NOSIGNAL) != 1)
                    break;

                // The pause is cut into slices of 50 ms so that the join at the end does not wait
                // for a whole one.
                for (int i = 0; i < 10 && ! stop; ++i)
                    juce::Thread::sleep (50);
            }
        }

        ::close (fd);
    });

    // Lets the slow client connect first, so that the second start has to get past it.
    juce::Thread::sleep (200);
    InstanceHandover second (socket);
    EXPECT_EQ (second.start ("/shows/next.rack2", 6000), InstanceHandover::Result::handedOver);
    EXPECT_TRUE (dispatchUntil ([&] { return received.contains ("/shows/next.rack2"); }));

    // Must come before the join, which would otherwise last until all the bytes are sent.
    stop = true;
    trickler.join();
}

TEST (ApplicationInstanceHandover, AStartFacingAFullBacklogGivesUpAndSaysSo)
{
    TempFolder temp;
    const auto socket = temp.folder.getChildFile ("instance.socket");

    // a listener that never accepts, its backlog filled
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    strncpy (address.sun_path, socket.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
    const auto listener = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ (::bind (listener, (const sockaddr*) &address, sizeof (address)), 0);
    // Linux still queues a connection with a backlog of 0, so the loop below fills the queue
    // instead of relying on the number.
    ASSERT_EQ (::listen (listener, 0), 0);

    std::vector<int> fillers;

    for (int i = 0; i < 8; ++i)
    {
        // Non-blocking, because connecting to a full queue would otherwise wait here for an accept
        // that never comes. The first failed connect ends the filling.
        const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);

        if (::connect (fd, (const sockaddr*) &address, sizeof (address)) != 0)
        {
            ::close (fd);
            break;
        }

        fillers.push_back (fd);
    }

    // Shared with a detached thread that may outlive the test if its connect hangs. It therefore
    // holds a share of this object and a copy of the path, and no reference to a local.
    struct Outcome { std::atomic<bool> done { false }; std::atomic<int> result { -1 }; };
    auto outcome = std::make_shared<Outcome>();
    const auto path = socket;

    // Detached rather than joined: a join on a hanging start would hang the whole test run instead
    // of failing this test.
    std::thread ([outcome, path]
    {
        InstanceHandover second (path);
        // The result is stored before done is set, so whoever sees done as true also sees the
        // result.
        outcome->result = (int) second.start ("/a.rack2", 500);
        outcome->done = true;
    }).detach();

    // Waits up to 200 x 50 ms = 10 seconds, far more than the 500 ms the start was given, so a
    // slow machine does not look like a hang.
    for (int i = 0; i < 200 && ! outcome->done; ++i)
        juce::Thread::sleep (50);

    ASSERT_TRUE (outcome->done) << "the second start hung in connect()";
    // A listener that exists but does not answer gets a result of its own: the start must neither
    // count as handed over nor take the socket's place.
    EXPECT_EQ (outcome->result.load(), (int) InstanceHandover::Result::noAnswer);
    EXPECT_TRUE (socket.exists());   // the running one's socket is left alone

    for (auto fd : fillers)
        ::close (fd);

    ::close (listener);
}

TEST (ApplicationInstanceHandover, ANoAnswerMessageIsOneLine)
{
    // Either line-end character fails the check, at the end of the text as well as inside it.
    EXPECT_FALSE (InstanceHandover::noAnswerMessage().containsAnyOf ("\r\n"));
    EXPECT_TRUE (InstanceHandover::noAnswerMessage().contains ("did not answer"));
}
