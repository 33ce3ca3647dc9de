#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ApplicationWindow;
class DebugLog;
class InstanceHandover;
class QuitSignals;
class QvProject;
class TestHook;

/** The program's application object: builds the process-wide objects in a fixed order
    at start, answers a second start, runs the quit request and tears everything down
    in a fixed order. Every subsystem reaches the process-wide objects through the
    static accessors here, which answer null outside the running program (tests).

    Message thread only.
*/
class Corvane2Application  : public juce::JUCEApplication
{
public:
    Corvane2Application();
    ~Corvane2Application() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    static Corvane2Application* getApp();

    //==============================================================================
    // Process-wide objects.
    static juce::ApplicationCommandManager* getCommandManager() noexcept;
    static ApplicationWindow* getMainWindow() noexcept;
    static juce::UndoManager* getUndoManager() noexcept;
    static juce::PropertiesFile* getSettingsFile() noexcept;
    static juce::LookAndFeel* getSpecialLook() noexcept;

    /** The main window hands over the settings file it opened; null deletes it. */
    static void setSettingsFile (std::unique_ptr<juce::PropertiesFile> settings);

    //==============================================================================
    /** What a command line asks to open at start or on a second start. */
    struct StartupRequest
    {
        enum class Action { nothing, openFile, openMostRecent };

        Action action = Action::nothing;
        juce::File file;
    };

    /** Quotes removed; a path (a relative one taken from the working folder) opens that
        file when it is one, else nothing; no path opens the most recent project when
        "OpenProjectOnStartup" is on. */
    static StartupRequest parseCommandLine (const juce::String& commandLine, bool openProjectOnStartup,
                                            const juce::File& workingDirectory = juce::File::getCurrentWorkingDirectory());

    /** The command line with a relative path made absolute from the working folder, as it
        is handed to a running instance; anything else as it is. */
    static juce::String makePathAbsolute (const juce::String& commandLine, const juce::File& workingDirectory);

    /** The quit request's steps, in the order they run once the project agreed to close. */
    struct QuitSteps
    {
        /** Asks the project to close without waiting; calls back false when the user
            cancelled or the project refused (a load or another close under way). */
        std::function<void (std::function<void (bool closed)>)> closeProject;
        std::function<void()> removeRunningMarker;     // "APPRUNNING" removed and saved
        std::function<void()> suspendAudio;
        std::function<void()> stopMeters;
        std::function<void (std::function<void()> then)> letMessagesRun;  // the 2000 ms wait, then calls then
        std::function<void()> postQuit;
    };

    /** Runs the steps; done gets true once the quit is certain (the wait before it begun),
        false when the project stayed. The running marker goes only once the user can no
        longer cancel, so a crash after a cancelled quit is still noticed. */
    static void runQuitRequest (const QuitSteps& steps, std::function<void (bool quitting)> done);

    /** Time the message loop runs between a certain quit and the quit itself. */
    static constexpr int quitDelayMs = 2000;

    /** The quit of a termination signal (SIGTERM, SIGHUP, SIGINT): the same steps as
        systemRequestedQuit(), but nobody is asked. A project with unsaved changes that
        has a file gets a backup, which the next load offers. */
    void quitWithoutQuestions();

    /** Closes the project for a quit nobody can answer: waits for the writes under way
        (giving up one whose folder stopped answering), then writes the backup of a
        changed project that has a file; then tells then true, the quit goes on. */
    static void closeProjectUnattended (QvProject* project, std::function<void (bool)> then);

    /** Opens what the command line asks for, through the main window's project; true
        when it asked for a project to be opened. */
    bool openProjectFromCommandLine (const juce::String& commandLine);

    /** Opens the queued hand-overs one after another, once the project is not busy. */
    void openQueuedHandovers();

    int getNumQueuedHandovers() const noexcept      { return handoverQueue.size(); }

private:
    void openDebugLog();
    void runRefusingHandovers (QuitSteps steps);
    void letMessagesRunBeforeQuit (std::function<void()> postQuit);

    struct Look;
    std::unique_ptr<Look> look;
    std::unique_ptr<DebugLog> logger;
    std::unique_ptr<ApplicationWindow> mainWindow;
    std::unique_ptr<InstanceHandover> instanceHandover;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<TestHook> testHook;     // only for the program's end-to-end tests

    bool initialised = false;
    bool quitPosted = false;
    bool quitRequestRunning = false;
    bool quitUnderWay = false;     // the project closed; the quit is posted after the wait
    bool quitAfterStartup = false;
    bool quitUnattended = false;
    bool openingHandover = false;
    juce::uint32 quitRequests = 0;   // the latest quit request's number
    juce::StringArray handoverQueue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Corvane2Application)
};

/** Kiosk mode on or off for the main window; the window keeps its own title bar. */
void setFullScreenMode (ApplicationWindow& window, bool on);
