#pragma once

#include "app/DataModule.h"
#include "app/DialogUserPrompts.h"
#include "app/qvMainWindow.h"
#include "engine/DebugLog.h"

#include <memory>

class CrashReport;
class QvProject;

class UiComponent;

/** The program's one main window. Its constructor opens "settings.xml", does the crash
    bookkeeping with "APPRUNNING", builds the data model and the main content component,
    restores the window and the user's key mappings, starts an empty project and offers
    the crash report after an unclean end. It is the first command target and runs the
    project commands itself.

    Message thread only.
*/
class ApplicationWindow  : public qvMainWindow,
                           public juce::ApplicationCommandTarget
{
public:
    ApplicationWindow();
    ~ApplicationWindow() override;

    void closeButtonPressed() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    /** Runs a project command (New, Open, Save, Save As, Close, Rename, Save As
        Template) on the project; false for any other id. */
    static bool performProjectCommand (QvProject& project, juce::CommandID commandID);

    DataModule* getDataModule() const noexcept    { return dataModule.get(); }
    UserPrompts& getUserPrompts() noexcept         { return prompts; }
    UiComponent* getUiComponent() const noexcept   { return content; }

    /** True when "APPRUNNING" was still set from the last run. */
    bool didPreviousRunEndUncleanly() const noexcept    { return previousRunUnclean; }

    static constexpr const char* appRunningKey = "APPRUNNING";

    /** "settings.xml" in the settings folder, with the program's file options. A damaged
        one is set aside and the program starts on defaults. */
    static std::unique_ptr<juce::PropertiesFile> openSettingsFile();

    /** One warning naming the settings files found damaged and set aside since the last
        call; nothing when there were none. */
    static void warnAboutDamagedFiles (UserPrompts& userPrompts);
    static juce::String damagedFilesTitle()     { return "Damaged settings files"; }

private:
    void installContent();

    DialogUserPrompts prompts;
    std::unique_ptr<CrashReport> crashReport;     // offered after an unclean exit
    DebugLog::AudioThreadMarker audioThreadMarker;
    DataModule::Ptr dataModule;
    UiComponent* content = nullptr;     // owned by the window as its content
    bool previousRunUnclean = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApplicationWindow)
};
