#pragma once

#include "app/CrashRecordLocator.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class UserPrompts;
class CrashReportSender;

/** Collects what is known about a crash into "CrashLogs/CrashLogs.zip" in the
    settings folder and hands it, with the user's description, to the sender.

    Nothing leaves the machine without the user pressing "Send crash logs and my
    description" in the CrashReportDialog, and nothing is sent while no address is
    set under "CrashReportUrl" (an https address: the archive holds memory images). After an unclean exit the dialog is only shown while
    "AskForCrashInfo" is true ("Don't ask again" turns these offers off); asked for
    from the About box it is always shown. Message thread.
*/
class CrashReport
{
public:
    enum class Reason
    {
        uncleanExit,   // the last run did not end cleanly
        userRequest    // the About box's button
    };

    enum class Outcome
    {
        notOffered,    // "Don't ask again" was chosen earlier
        declined,      // the dialog closed without a yes
        busy,          // an earlier report is still being sent
        archiveFailed, // the archive could not be written; nothing sent
        notSent,       // archive written, but no usable address is set
        sendFailed,    // the sender would not start
        sending        // handed to the sender
    };

    struct Entry
    {
        juce::File file;
        juce::String name;
    };

    /** Files to take: the settings folder is where "CrashLogs/" and "settings.xml" are. */
    CrashReport (UserPrompts& prompts, CrashReportSender& sender, CrashRecordLocator locator);

    /** Asks, collects and starts sending; see the class comment. The dialog shows
        without waiting (a show may be running): the outcome reaches the callback once
        it is answered, or at once when it is not offered. An answer given after this
        report was deleted does nothing. */
    void collect (Reason reason, std::function<void (Outcome)> done = {});

    /** The archive's entries in order: the crash records, then "debuglog.txt" and
        "settings.xml" when they exist. Records too large to hold are left out. */
    juce::Array<Entry> gatherEntries() const;

    /** Replaces the archive with the given entries, each stored uncompressed; the
        old archive is gone even when the write fails. */
    static juce::Result writeArchive (const juce::Array<Entry>& entries, const juce::File& archive);

    /** "CrashLogs/CrashLogs.zip" in the settings folder (File() if it is unsafe). */
    static juce::File archiveFile();

    static constexpr const char* dialogTitle = "Crash Report";

    // the zip writer holds each entry in memory, and the upload the whole archive
    static constexpr juce::int64 maxRecordBytes = (juce::int64) 128 * 1024 * 1024;
    static constexpr juce::int64 maxRecordsTotalBytes = (juce::int64) 256 * 1024 * 1024;

private:
    Outcome send (int dialogResult, const juce::String& description);

    UserPrompts& prompts;
    CrashReportSender& sender;
    CrashRecordLocator locator;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CrashReport)
};

/** The program's entry point: a CrashReport on the system's crash records and the
    shared CrashReportUploader, collecting. Called by the main window after an unclean
    exit and by the About box, which keep it: its dialog's answer does nothing once it
    is gone. None while the framework shuts down. Message thread. */
std::unique_ptr<CrashReport> collectCrashReport (UserPrompts& prompts, CrashReport::Reason reason);
