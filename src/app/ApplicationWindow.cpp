/*
 * Brings the main window up and down in an order its parts depend on. Settings are opened first,
 * then come the data model, the content, the window's place, the commands with their keys, and
 * last the empty project and the audio. The data model, the project and the content are linked by
 * plain pointers to members of the window, which the destructor takes back before those members
 * go. Commands arrive at perform, which handles the exit itself and passes the rest to the
 * project.
 */
#include "app/ApplicationWindow.h"
#include "app/ApplicationCommands.h"
#include "app/CommandIDs.h"
#include "app/Corvane2Application.h"
#include "app/CrashReport.h"
#include "app/KeyMappings.h"
#include "app/QvProject.h"
#include "app/UiComponent.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/SettingsFolder.h"
#include "ui/ShowThroughBoxes.h"
#include "ui/WindowPlacement.h"

std::unique_ptr<juce::PropertiesFile> ApplicationWindow::openSettingsFile()
{
    juce::PropertiesFile::Options options;
    options.applicationName = {};
    options.filenameSuffix = {};
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Changes are written three seconds after the last one, so a value that must survive a crash
    // has to be saved explicitly.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;

    return InputChecks::openSettingsFile (getSettingsFile ("settings.xml"), options);
}

ApplicationWindow::ApplicationWindow()
{
    setResizable (true, false);

    Corvane2Application::setSettingsFile (openSettingsFile());
    auto& settings = AppSettings::get();

    // Read before the next line sets the key; the other way round, every start would look like one
    // after a crash.
    previousRunUnclean = settings.getBoolValue (appRunningKey, false);
    settings.setValue (appRunningKey, true);

    // Written at once instead of after the file's delay, so that a crash in the first seconds
    // still leaves the mark on disk.
    if (auto* file = Corvane2Application::getSettingsFile())
        file->saveIfNeeded();

    dataModule = new DataModule();
    dataModule->setUserPrompts (&prompts);

    if (auto* core = dataModule->getAudioCore())
    {
        core->getChainManager().setUserPrompts (&prompts);
        core->addAudioCallback (&audioThreadMarker);
    }

    installContent();

    // The content has already given the window its size. Centring comes before the restore, so the
    // window stays centred when no usable state was saved.
    centreWithSize (getWidth(), getHeight());
    restoreWindowStateFromString (settings.getValue (IDs::MainWindowStateString, {}));
    WindowPlacement::keepOnScreen (*this);
    setVisible (true);

    if (auto* commands = Corvane2Application::getCommandManager())
    {
        // Registration comes before the user's keys are restored, because a key mapping set
        // accepts keys only for commands its manager knows.
        commands->registerAllCommandsForTarget (this);
        commands->setFirstCommandTarget (this);
        addKeyListener (commands->getKeyMappings());
        KeyMappings::restoreFromFile (*commands->getKeyMappings());
    }

    if (auto* project = dataModule->getProject())
        project->doCloseProject();

    if (auto* core = dataModule->getAudioCore())
        core->resumeAudio();

    setFullScreenMode (*this, settings.getBoolValue (IDs::MainWindowFullScreen, false));

    warnAboutDamagedFiles (prompts);

    // Offered once the window shows, so that the offer stands above it rather than under it.
    if (previousRunUnclean)
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<ApplicationWindow> (this)]
        {
            // The message may be delivered after the window was deleted; the safe pointer is then
            // null and nothing is offered.
            if (safeThis != nullptr)
                safeThis->crashReport = collectCrashReport (safeThis->prompts, CrashReport::Reason::uncleanExit);
        });
}

void ApplicationWindow::warnAboutDamagedFiles (UserPrompts& userPrompts)
{
    // Taking the list also empties it, so a second call does not repeat the warning.
    const auto damaged = InputChecks::takeDamagedFiles();

    if (damaged.isEmpty())
        return;

    juce::StringArray lines;

    // A file with a copy reads "name (reason), kept as copy"; without one the line ends after the
    // bracket.
    for (auto& d : damaged)
        lines.add (d.original.getFileName() + " (" + d.reason + ")"
                     + (d.setAsideAs != juce::File() ? ", kept as " + d.setAsideAs.getFileName() : juce::String()));

    userPrompts.showWarning (damagedFilesTitle(),
                             TRANS ("These settings files were damaged and have been set aside; Corvane 2 "
                                    "started with default settings for them:") + "\n" + lines.joinIntoString ("\n"));
}

void ApplicationWindow::installContent()
{
    auto ui = std::make_unique<UiComponent> (dataModule, Corvane2Application::getCommandManager());
    // Keeps a plain pointer before release() hands ownership to the window.
    content = ui.get();
    setContentOwned (ui.release(), true);
    prompts.setMainComponent (content);

    if (auto* project = dataModule->getProject())
        project->setUiComponent (content);

    ShowThroughBoxes::MenuBar::setMenuBarOf (*this, content->getMenuBarModel());
}

ApplicationWindow::~ApplicationWindow()
{
    if (dataModule != nullptr)
    {
        if (auto* core = dataModule->getAudioCore())
        {
            // The marker is a member, so the audio core must let go of it before it is destroyed.
            core->removeAudioCallback (&audioThreadMarker);
            core->getChainManager().setUserPrompts (nullptr);
        }

        dataModule->setUserPrompts (nullptr);
    }

    setMenuBar (nullptr);
    dataModule = nullptr;
    // Deleted here because the base class would do it only after members such as prompts are gone.
    // The menu bar goes earlier, as its model comes from the content.
    clearContentComponent();
}

void ApplicationWindow::closeButtonPressed()
{
    // Saved before the quit is requested, while the window still has its final state. The Exit
    // command takes this path too.
    auto& settings = AppSettings::get();
    settings.setValue (IDs::MainWindowFullScreen, isKioskMode());
    settings.setValue (IDs::MainWindowStateString, getWindowStateAsString());

    if (auto* app = Corvane2Application::getApp())
        app->systemRequestedQuit();
}

juce::ApplicationCommandTarget* ApplicationWindow::getNextCommandTarget()
{
    return content;
}

void ApplicationWindow::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    ApplicationCommands::addApplicationWindowCommands (commands);
}

void ApplicationWindow::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    ApplicationCommands::fillCommandInfo (commandID, result);
}

bool ApplicationWindow::perform (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    auto* project = dataModule != nullptr ? dataModule->getProject() : nullptr;

    // Checked ahead of the project, so Exit works even without one.
    if (info.commandID == CommandIDs::exitApplication)
    {
        closeButtonPressed();
        return true;
    }

    return project != nullptr && performProjectCommand (*project, info.commandID);
}

bool ApplicationWindow::performProjectCommand (QvProject& project, juce::CommandID commandID)
{
    // True means the id was recognised, not that the project carried the command out successfully.
    switch (commandID)
    {
        case CommandIDs::newProject:      project.newProject();              return true;
        case CommandIDs::openProject:     project.openProjectWithDialog();   return true;
        case CommandIDs::saveProject:     project.saveProjectCommand();      return true;
        case CommandIDs::saveProjectAs:   project.saveProjectAsCommand();    return true;
        case CommandIDs::closeProject:    project.closeProjectCommand();     return true;
        case CommandIDs::renameProject:   project.renameProject();           return true;
        case CommandIDs::saveAsTemplate:  project.saveAsTemplate();          return true;
        default:                          break;
    }

    return false;
}
