/*
 * Turns an unclean exit or a user's request into a zip of crash records, log and settings, and
 * starts its upload when a usable address is set. The entry function connects the shared uploader
 * and starts collect(), which shows the dialog; the answer goes on to send(), which saves the
 * settings, writes the archive, checks the address and starts the sender, in that order. Each way
 * out has its own Outcome. Because the archive is written before the address is checked, the user
 * still has it on disk when nothing can be sent. The prompts and the sender are held by reference
 * and must outlive the report.
 */
#include "app/CrashReport.h"

#include "app/CrashReportDialog.h"
#include "app/CrashReportSender.h"
#include "app/CrashReportUploader.h"
#include "engine/AppSettings.h"
#include "engine/DebugLog.h"
#include "engine/Identifiers.h"
#include "engine/SettingsFolder.h"
#include "engine/UserPrompts.h"

namespace
{
    constexpr int archiveBufferSize = 16384;

    /** A plain file of the settings folder itself; a link would be stored as its target's name. */
    bool isTakeable (const juce::File& f)
    {
        return f != juce::File() && f.existsAsFile() && ! f.isSymbolicLink();
    }

    /** Entry names are ours alone; anything that could place a file elsewhere when
        unpacked is refused. */
    bool isPlainEntryName (const juce::String& name)
    {
        // A backslash or colon can act as a path separator or drive mark on other systems, and a
        // leading "~" can stand for a home folder.
        return name.isNotEmpty() && ! name.containsAnyOf ("/\\:") && name != "." && name != ".."
               && ! name.startsWithChar ('~');
    }
}

CrashReport::CrashReport (UserPrompts& p, CrashReportSender& s, CrashRecordLocator l)
    : prompts (p), sender (s), locator (std::move (l))
{
}

juce::File CrashReport::archiveFile()
{
    return getSettingsFile ("CrashLogs/CrashLogs.zip");
}

juce::Array<CrashReport::Entry> CrashReport::gatherEntries() const
{
    juce::Array<Entry> entries;
    juce::int64 recordBytes = 0;
    int index = 0;

    for (auto& record : locator.findRecords())
    {
        const auto size = record.file.getSize();

        // A record that does not fit is skipped, not the end of the search, so a smaller one after
        // it can still get in. With records of 100, 120, 60 and 30 MB, the third would make 280
        // and is left out, while the fourth brings the total to 250 of the allowed 256.
        if (size > maxRecordBytes || recordBytes + size > maxRecordsTotalBytes)
            continue;

        recordBytes += size;
        // The index rises only for records taken, so the names run Report1, Report2 and so on
        // without gaps.
        entries.add ({ record.file, CrashRecordLocator::archiveNameFor (record, ++index) });
    }

    const auto debugLog = getSettingsFile ("CrashLogs/debuglog.txt");

    if (isTakeable (debugLog))
        entries.add ({ debugLog, "debuglog.txt" });

    const auto settingsFile = getSettingsFile ("settings.xml");

    if (isTakeable (settingsFile))
        entries.add ({ settingsFile, "settings.xml" });

    return entries;
}

juce::Result CrashReport::writeArchive (const juce::Array<Entry>& entries, const juce::File& archive)
{
    if (archive == juce::File() || archive.isDirectory())
        return juce::Result::fail ("no place for the crash archive");

    // an older archive is never appended to, nor sent again by mistake
    if (archive.exists() && ! archive.deleteFile())
        return juce::Result::fail ("the old crash archive cannot be removed");

    juce::ZipFile::Builder builder;

    for (auto& entry : entries)
    {
        if (! isPlainEntryName (entry.name))
            return juce::Result::fail ("unsafe archive entry name: " + entry.name);

        // The builder only notes the file here and reads it in writeToStream(), so a file that has
        // become unreadable by then makes that call fail.
        builder.addFile (entry.file, 0, entry.name);
    }

    // The zip is built in a temporary file beside the target and moved over it once complete, so a
    // half-written archive never stands under the final name. On an early return the temporary
    // file is deleted with this object.
    juce::TemporaryFile temp (archive);

    {
        // The inner block closes the stream before the temporary file is moved into place.
        juce::FileOutputStream out (temp.getFile(), archiveBufferSize);

        if (! out.openedOk())
            return juce::Result::fail ("the crash archive cannot be created");

        if (! builder.writeToStream (out, nullptr))
            return juce::Result::fail ("a crash log could not be read");

        // Buffered bytes must reach the disk before the status is read; otherwise a full disk
        // would show up only when the stream closes, where nobody checks.
        out.flush();

        if (out.getStatus().failed())
            return out.getStatus();
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the crash archive cannot be written");

    return juce::Result::ok();
}

void CrashReport::collect (Reason reason, std::function<void (Outcome)> done)
{
    if (reason == Reason::uncleanExit && ! AppSettings::get().getBoolValue (IDs::AskForCrashInfo, true))
    {
        if (done != nullptr)
            done (Outcome::notOffered);

        return;
    }

    prompts.runDialogAsync (std::make_unique<CrashReportDialog>(), TRANS (dialogTitle),
                            [self = juce::WeakReference<CrashReport> (this), done = std::move (done)] (int result, juce::Component& content)
    {
        // The done callback is not called in this case either, so a caller that drops the report
        // gets no outcome.
        if (self == nullptr)
            return;

        // Content of another type counts as result 0, which send() treats as declined.
        auto* dialog = dynamic_cast<CrashReportDialog*> (&content);
        const auto outcome = self->send (dialog != nullptr ? result : 0,
                                         dialog != nullptr ? dialog->getDescription() : juce::String());

        if (done != nullptr)
            done (outcome);
    });
}

CrashReport::Outcome CrashReport::send (int dialogResult, const juce::String& description)
{
    auto& settings = AppSettings::get();
    const auto title = TRANS (dialogTitle);

    if (dialogResult != 1)
        return Outcome::declined;

    // The archive has one fixed path and writeArchive() deletes what is there, so this test has to
    // come before any writing.
    if (sender.isSending())
    {
        prompts.showMessage (title, TRANS ("The previous crash report is still being sent. Please try again later."));
        return Outcome::busy;
    }

    // the archive should hold the settings as they are now, "AskForCrashInfo" included
    if (auto* file = dynamic_cast<juce::PropertiesFile*> (&settings))
        file->saveIfNeeded();

    const auto archive = archiveFile();

    if (writeArchive (gatherEntries(), archive).failed())
    {
        prompts.showWarning (title, TRANS ("The crash logs could not be collected."));
        return Outcome::archiveFailed;
    }

    const juce::URL endpoint (settings.getValue (IDs::CrashReportUrl).trim());

    if (! CrashReportUploader::isUsableEndpoint (endpoint))
    {
        prompts.showMessage (title, TRANS ("The crash logs were saved in ") + archive.getFullPathName()
                                        + TRANS (". No https address for crash reports is set, so nothing was sent."));
        return Outcome::notSent;
    }

    // True means only that sending has begun; how it ended arrives later through the uploader's
    // onFinished.
    if (! sender.startSending (endpoint, archive, description))
    {
        prompts.showWarning (title, TRANS ("The crash report could not be sent."));
        return Outcome::sendFailed;
    }

    return Outcome::sending;
}

std::unique_ptr<CrashReport> collectCrashReport (UserPrompts& prompts, CrashReport::Reason reason)
{
    auto* uploader = CrashReportUploader::getInstance();

    if (uploader == nullptr)    // the framework is shutting down
        return {};

    // The handler captures nothing, so it stays valid after the report is gone. It is set before
    // collect(), and so is in place before any sending can start.
    uploader->onFinished = [] (juce::Result result)
    {
        writeToDebugLog (result.wasOk() ? "Crash report sent" : "Crash report not sent: " + result.getErrorMessage());
    };

    auto report = std::make_unique<CrashReport> (prompts, *uploader, CrashRecordLocator());
    report->collect (reason);
    // The report is returned even when the dialog was not offered; null stands only for a missing
    // uploader.
    return report;
}
