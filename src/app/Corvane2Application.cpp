#include "app/Corvane2Application.h"
#include "app/ApplicationWindow.h"
#include "app/AutoSave.h"
#include "app/InstanceHandover.h"
#include "app/TestHook.h"
#include "app/ProcessPriority.h"
#include "app/QvProject.h"
#include "app/QvSplashScreen.h"
#include "app/QuitSignals.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/DebugLog.h"
#include "engine/Identifiers.h"
#include "ui/CorvaneLook.h"
#include "ui/MeterUpdater.h"
#include "ui/ShowThroughBoxes.h"
#include "ui/SpecialLooks.h"

#include <cstdio>

namespace
{
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<ShowThroughBoxes::ScopedInstall> showThroughBoxes;
    std::unique_ptr<MeterUpdater> meterUpdater;
    std::unique_ptr<juce::UndoManager> undoManager;
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    ApplicationWindow* mainWindowPointer = nullptr;
    juce::Component::SafePointer<QvSplashScreen> splash;
}

struct Corvane2Application::Look
{
    CorvaneLook look;
};

Corvane2Application::Corvane2Application()
    : look (std::make_unique<Look>())
{
}

Corvane2Application::~Corvane2Application()
{
    mainWindow.reset();
    logger.reset();
    look.reset();
}

const juce::String Corvane2Application::getApplicationName()    { return "Corvane 2"; }
const juce::String Corvane2Application::getApplicationVersion() { return IDs::versionText; }

// One program per settings folder, but through InstanceHandover: the framework's own
// test on Linux is machine-wide and loses the second start's command line.
bool Corvane2Application::moreThanOneInstanceAllowed()          { return true; }

Corvane2Application* Corvane2Application::getApp()
{
    return dynamic_cast<Corvane2Application*> (juce::JUCEApplication::getInstance());
}

juce::ApplicationCommandManager* Corvane2Application::getCommandManager() noexcept { return commandManager.get(); }
ApplicationWindow* Corvane2Application::getMainWindow() noexcept                  { return mainWindowPointer; }
juce::UndoManager* Corvane2Application::getUndoManager() noexcept                  { return undoManager.get(); }
juce::PropertiesFile* Corvane2Application::getSettingsFile() noexcept              { return settingsFile.get(); }
juce::LookAndFeel* Corvane2Application::getSpecialLook() noexcept                  { return SpecialLooks::getGlobal(); }

void Corvane2Application::setSettingsFile (std::unique_ptr<juce::PropertiesFile> settings)
{
    AppSettings::install (settings.get());
    settingsFile = std::move (settings);
}

//==============================================================================
void Corvane2Application::initialise (const juce::String& commandLine)
{
    instanceHandover = std::make_unique<InstanceHandover> (InstanceHandover::getDefaultSocketFile());
    instanceHandover->onCommandLine = [this] (const juce::String& line) { anotherInstanceStarted (line); };

    // a relative path means this start's working folder, not the running one's
    const auto handover = instanceHandover->start (makePathAbsolute (commandLine, juce::File::getCurrentWorkingDirectory()));

    if (handover == InstanceHandover::Result::handedOver || handover == InstanceHandover::Result::noAnswer)
    {
        instanceHandover.reset();

        if (handover == InstanceHandover::Result::noAnswer)
            std::fprintf (stderr, "%s\n", InstanceHandover::noAnswerMessage().toRawUTF8());

        setApplicationReturnValue (handover == InstanceHandover::Result::handedOver ? 0 : 1);
        quit();
        return;
    }

    // From here on a termination signal ends the program through its own quit path.
    quitSignals = std::make_unique<QuitSignals>();
    quitSignals->onSignal = [this] (int) { quitWithoutQuestions(); };

    // before the model: the hook's MIDI ports must be there when the devices open
    testHook = TestHook::createFromEnvironment();

    ProcessPriority::setProcessPriorityClass (ProcessPriority::Class::high);

    juce::LookAndFeel::setDefaultLookAndFeel (&look->look);
    SpecialLooks::createGlobal();

    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    commandManager->registerAllCommandsForTarget (this);
    commandManager->getKeyMappings()->resetToDefaultMappings();
    commandManager->setFirstCommandTarget (this);

    // GO and the panic key act while any box or menu is open.
    showThroughBoxes = std::make_unique<ShowThroughBoxes::ScopedInstall> (*commandManager);

    meterUpdater = std::make_unique<MeterUpdater>();

    mainWindow = std::make_unique<ApplicationWindow>();

    splash = new QvSplashScreen();

    if (AppSettings::get().getBoolValue (IDs::OpenProjectOnStartup, false))
        splash->setAlwaysOnTop (false);

    mainWindowPointer = mainWindow.get();

    MeterUpdater::setRunning (true);

    undoManager = std::make_unique<juce::UndoManager>();

    ProcessPriority::setProcessPriorityClass (ProcessPriority::Class::realtime);

    splash->deleteAfterDelay (juce::RelativeTime::seconds (3.0), true);

    if (openProjectFromCommandLine (commandLine))
    {
        // Not over the show's lists once they are there: the load done, nothing it asked open.
        splash->leaveOnceTheShowIsUp ([]
        {
            auto* window = getApp() != nullptr ? getApp()->mainWindow.get() : nullptr;
            auto* dataModule = window != nullptr ? window->getDataModule() : nullptr;
            auto* project = dataModule != nullptr ? dataModule->getProject() : nullptr;

            return project != nullptr && window->isShowing() && ! project->isLoading() && ! project->isAskingToClose()
                     && juce::Component::getCurrentlyModalComponent() == nullptr;
        });
    }

    openDebugLog();
    initialised = true;

    // second starts that arrived while this one was still starting up
    openQueuedHandovers();

    if (quitAfterStartup)
        juce::MessageManager::callAsync ([unattended = quitUnattended]
        {
            if (auto* app = getApp())
            {
                if (unattended)
                    app->quitWithoutQuestions();
                else
                    app->systemRequestedQuit();
            }
        });
}

void Corvane2Application::openDebugLog()
{
    logger = std::make_unique<DebugLog> (DebugLog::getDefaultFile(), "DebugLog");
    DebugLog::setProgramLogger (logger.get());
    juce::Logger::setCurrentLogger (logger.get());
}

void Corvane2Application::anotherInstanceStarted (const juce::String& commandLine)
{
    // One after another: a hand-over that arrives while a project closes or opens (its
    // questions show without waiting) waits until that one is done.
    handoverQueue.add (commandLine);
    openQueuedHandovers();
}

void Corvane2Application::openQueuedHandovers()
{
    if (! initialised || openingHandover || quitRequestRunning || quitUnderWay || quitPosted)
        return;

    const juce::ScopedValueSetter<bool> opening (openingHandover, true);

    while (! handoverQueue.isEmpty())
    {
        auto* dataModule = mainWindow != nullptr ? mainWindow->getDataModule() : nullptr;
        auto* project = dataModule != nullptr ? dataModule->getProject() : nullptr;

        // busy with a close or load of its own, its "Save Project?" open, or a chooser up
        // (the show would go from under it): try again soon
        if (project != nullptr && (project->wouldRefuseAClose() || project->refusesCommands()))
        {
            juce::Timer::callAfterDelay (100, [] { if (auto* app = getApp()) app->openQueuedHandovers(); });
            return;
        }

        const auto next = handoverQueue[0];
        handoverQueue.remove (0);
        openProjectFromCommandLine (next);
    }
}

Corvane2Application::StartupRequest Corvane2Application::parseCommandLine (const juce::String& commandLine,
                                                                           bool openProjectOnStartup,
                                                                           const juce::File& workingDirectory)
{
    const auto path = commandLine.removeCharacters ("\"").trim();
    StartupRequest request;

    if (path.isNotEmpty())
    {
        const auto file = path.startsWithChar ('/') ? juce::File (path) : workingDirectory.getChildFile (path);

        if (file.existsAsFile())
        {
            request.action = StartupRequest::Action::openFile;
            request.file = file;
        }

        return request;
    }

    if (openProjectOnStartup)
        request.action = StartupRequest::Action::openMostRecent;

    return request;
}

juce::String Corvane2Application::makePathAbsolute (const juce::String& commandLine, const juce::File& workingDirectory)
{
    const auto path = commandLine.removeCharacters ("\"").trim();

    if (path.isEmpty() || path.startsWithChar ('/'))
        return commandLine;

    return workingDirectory.getChildFile (path).getFullPathName().quoted();
}

bool Corvane2Application::openProjectFromCommandLine (const juce::String& commandLine)
{
    auto* dataModule = mainWindow != nullptr ? mainWindow->getDataModule() : nullptr;
    auto* project = dataModule != nullptr ? dataModule->getProject() : nullptr;

    if (project == nullptr)
        return false;

    const auto request = parseCommandLine (commandLine, AppSettings::get().getBoolValue (IDs::OpenProjectOnStartup, false));

    if (request.action == StartupRequest::Action::openFile)
    {
        // the running project stays unless the named file really is a project
        project->openProject (request.file);
        return true;
    }

    if (request.action == StartupRequest::Action::openMostRecent)
    {
        const auto recent = project->getRecentProjectFile (0);

        if (recent.existsAsFile())
        {
            project->openProject (recent);
            return true;
        }
    }

    return false;
}

//==============================================================================
void Corvane2Application::quitWithoutQuestions()
{
    // A quit whose "Save Project?" is still open gives way: a signal asks nobody.
    if (quitUnderWay || quitPosted)
        return;

    if (! initialised)
    {
        quitAfterStartup = true;
        quitUnattended = true;
        return;
    }

    writeToDebugLog ("systemRequestedQuit");

    auto* dataModule = mainWindow != nullptr ? mainWindow->getDataModule() : nullptr;

    QuitSteps steps;
    steps.closeProject = [dataModule] (std::function<void (bool)> then)
    {
        closeProjectUnattended (dataModule != nullptr ? dataModule->getProject() : nullptr, std::move (then));
    };
    steps.removeRunningMarker = []
    {
        if (settingsFile != nullptr)
        {
            settingsFile->removeValue (ApplicationWindow::appRunningKey);
            settingsFile->saveIfNeeded();
        }
    };
    steps.suspendAudio = [dataModule]
    {
        if (auto* core = dataModule != nullptr ? dataModule->getAudioCore() : nullptr)
            core->suspendAudio();
    };
    steps.stopMeters = []                { MeterUpdater::setRunning (false); };
    steps.letMessagesRun = [this] (std::function<void()> then) { letMessagesRunBeforeQuit (std::move (then)); };
    steps.postQuit = [this]              { quitPosted = true; quit(); };

    runRefusingHandovers (steps);
}

void Corvane2Application::closeProjectUnattended (QvProject* project, std::function<void (bool)> then)
{
    // The writes under way first (one that does not move is given up), then a backup of
    // what the file does not hold.
    if (project == nullptr)
    {
        then (true);
        return;
    }

    project->backUpBeforeQuit ([then] { then (true); });
}

void Corvane2Application::systemRequestedQuit()
{
    // One quit at a time: while its question is open, or during the wait before the
    // quit, another request does nothing.
    if (quitRequestRunning || quitUnderWay || quitPosted)
    {
        writeToDebugLog ("systemRequestedQuit: a quit is under way");
        return;
    }

    if (! initialised)
    {
        // asked while still starting (a modal box or a short message loop inside the
        // start-up): run the full quit request once the start-up is complete
        quitAfterStartup = true;
        return;
    }

    writeToDebugLog ("systemRequestedQuit");

    auto* dataModule = mainWindow != nullptr ? mainWindow->getDataModule() : nullptr;

    QuitSteps steps;
    steps.closeProject = [dataModule] (std::function<void (bool)> then)
    {
        // "Save Project?" as the close command asks it: the show runs on until answered.
        if (auto* project = dataModule != nullptr ? dataModule->getProject() : nullptr)
            project->closeProjectAsync ({}, std::move (then));
        else
            then (true);
    };
    steps.removeRunningMarker = []
    {
        if (settingsFile != nullptr)
        {
            settingsFile->removeValue (ApplicationWindow::appRunningKey);
            settingsFile->saveIfNeeded();
        }
    };
    steps.suspendAudio = [dataModule]
    {
        if (auto* core = dataModule != nullptr ? dataModule->getAudioCore() : nullptr)
            core->suspendAudio();
    };
    steps.stopMeters = []                { MeterUpdater::setRunning (false); };
    steps.letMessagesRun = [this] (std::function<void()> then) { letMessagesRunBeforeQuit (std::move (then)); };
    steps.postQuit = [this]              { quitPosted = true; quit(); };

    runRefusingHandovers (steps);
}

void Corvane2Application::runQuitRequest (const QuitSteps& steps, std::function<void (bool)> done)
{
    steps.closeProject ([steps, done = std::move (done)] (bool closed)
    {
        if (! closed)
        {
            if (done != nullptr)
                done (false);

            return;
        }

        // Only now is the quit certain: a crash after a cancelled quit must still be noticed.
        steps.removeRunningMarker();
        steps.suspendAudio();
        steps.stopMeters();

        if (done != nullptr)
            done (true);

        steps.letMessagesRun (steps.postQuit);
    });
}

void Corvane2Application::runRefusingHandovers (QuitSteps steps)
{
    // A later start meanwhile waits for this one to end instead of handing its project
    // to a program that is going.
    if (instanceHandover != nullptr)
        instanceHandover->setRefusing (true);

    quitRequestRunning = true;
    const auto number = ++quitRequests;

    // The quit that posts first wins: a signal's quit may overtake one still asking.
    auto postQuit = std::move (steps.postQuit);
    steps.postQuit = [postQuit] { if (auto* app = getApp(); app != nullptr && ! app->quitPosted) postQuit(); };

    auto prior = std::move (steps.closeProject);
    steps.closeProject = [prior, number] (std::function<void (bool)> then)
    {
        prior ([then = std::move (then), number] (bool closed)
        {
            auto* app = getApp();

            // An answer for a quit that another one overtook does nothing.
            if (app == nullptr || app->quitRequests != number || app->quitUnderWay || app->quitPosted)
                return;

            then (closed);
        });
    };

    runQuitRequest (steps, [number] (bool quitting)
    {
        auto* app = getApp();

        if (app == nullptr || app->quitRequests != number)
            return;

        app->quitRequestRunning = false;

        if (quitting)
            app->quitUnderWay = true;
        else
        {
            if (app->instanceHandover != nullptr)
                app->instanceHandover->setRefusing (false);

            app->openQueuedHandovers();
        }
    });
}

void Corvane2Application::letMessagesRunBeforeQuit (std::function<void()> postQuit)
{
    // The main loop keeps running for the wait and the quit is posted from a timer at its
    // top level: posted from inside a message callback after a nested dispatch loop, the
    // framework's Linux loop swallows the quit message's wake-up and sleeps until the next
    // X event.
    juce::Timer::callAfterDelay (quitDelayMs, std::move (postQuit));
}

void Corvane2Application::shutdown()
{
    if (! initialised)
    {
        // a start that handed over, or one that never finished: nothing of ours to tear down,
        // and the running instance's debug log must stay
        mainWindow.reset();
        instanceHandover.reset();
        return;
    }

    writeToDebugLog ("Main::ShutDown");

    DebugLog::setProgramLogger (nullptr);
    juce::Logger::setCurrentLogger (nullptr);

    MeterUpdater::setRunning (false);

    if (auto* s = splash.getComponent())
        delete s;

    mainWindowPointer = nullptr;
    mainWindow.reset();
    testHook.reset();

    undoManager.reset();
    meterUpdater.reset();
    setSettingsFile (nullptr);
    showThroughBoxes.reset();
    commandManager.reset();

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    SpecialLooks::deleteGlobal();

    const auto log = DebugLog::getDefaultFile();

    if (log.existsAsFile())
        log.deleteFile();

    instanceHandover.reset();
    quitSignals.reset();
    initialised = false;
}

//==============================================================================
void setFullScreenMode (ApplicationWindow& window, bool on)
{
    if (on)
    {
        juce::Desktop::getInstance().setKioskModeComponent (&window, false);
    }
    else
    {
        juce::Desktop::getInstance().setKioskModeComponent (nullptr, false);
        window.setUsingNativeTitleBar (false);
    }
}
