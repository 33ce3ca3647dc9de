#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PluginManager;
class UserPrompts;

/** The "Plugin Manager" window: a table of every installed plug-in, every plug-in file
    that failed to load and every blacklisted file, with the controls to scan, remove
    entries and fetch plug-in images.

    Every scan runs in the scanner program Vettrix, started here as a child process and
    polled every 500 ms; the table follows the shared plug-in list file every 10 s while
    it runs and once when it has ended. Re-scans of single rows and dropped files go
    through Vettrix too, so that no plug-in is ever loaded in the host for a scan. Every
    edit of the list is saved at once, onto a fresh reading of the file.

    Closing the window leaves a running Vettrix alone: its results are read at the next
    reload. Message thread only.
*/
class PluginListTableListBox  : public juce::Component,
                                public juce::FileDragAndDropTarget,
                                public juce::TableListBoxModel,
                                public juce::ChangeListener,
                                public juce::Timer,
                                public juce::Button::Listener
{
public:
    PluginListTableListBox (PluginManager& pluginManager, UserPrompts& prompts);
    ~PluginListTableListBox() override;

    // Row statuses.
    static constexpr const char* okText = "OK";
    static constexpr const char* failedText = "Failed";
    static constexpr const char* crashedText = "Crashed!";

    /** Menu ids of the scan menu: this plus the format's index. */
    static constexpr int scanMenuBaseId = 10;

    //==============================================================================
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    void deleteKeyPressed (int) override {}

    bool isInterestedInFileDrag (const juce::StringArray&) override   { return true; }
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** Rebuilds the rows, reloads the table and repaints. */
    void refreshTable();

    /** Rebuilds the rows from the known list, the stored failed list and the blacklist,
        updates the count and sorts again. */
    void refreshTableData();

    /** Removes exactly the entries of the selected rows and saves. */
    void removeSelectedPlugins();

    /** Removes the n-th entry of the failed list and saves. */
    void removeFailedEntry (int n);

    /** Opens the folder of the first selected row. The folder that was opened, or
        File() when there was none. */
    juce::File openPluginFolder();

    /** Takes the plug-ins whose files are gone out of the list and saves. */
    void removeMissingPlugins();

    void startImageDownload();
    void updateDownloadDisplay();

    /** Removes the row's entry and scans its file again in Vettrix. */
    void rescanPlugin (int row);

    /** Carries out an item of the options menu. */
    void optionsMenuCallback (int result);

    juce::PopupMenu createScanMenu() const;
    juce::PopupMenu createOptionsMenu() const;
    juce::PopupMenu createRowMenu() const;

    /** Starts Vettrix on the format chosen in the scan menu (its menu id). */
    void scanMenuCallback (int result);

    /** The arguments Vettrix is started with for a scan of one format. */
    static juce::StringArray getScanArguments (const juce::File& program, const juce::String& formatName);

    bool isScanning() const;

    /** Ends the running Vettrix, if any, at once. */
    void cancelScan();

    /** Vettrix beside the program's own executable; tests point elsewhere. */
    static juce::File getDefaultScannerProgram();
    void setScannerProgram (const juce::File& program)     { scannerProgramOverride = program; }

    /** Opens a folder in the system's file browser; tests replace it. */
    std::function<void (const juce::File&)> openFolder;

    juce::ValueTree getTableData() const noexcept       { return tableData; }
    juce::TableListBox& getTable() noexcept             { return table; }
    juce::TextButton& getScanButton() noexcept          { return scanButton; }
    juce::TextButton& getOkButton() noexcept            { return okButton; }
    juce::Label& getCountLabel() noexcept               { return countLabel; }
    juce::Label& getDownloadLabel() noexcept            { return downloadLabel; }

    /** The row property a column shows and sorts by. */
    static juce::Identifier getPropertyForColumn (int columnId);

    /** What the window says when a plug-in file crashed Vettrix and ended its scan. */
    static juce::String crashedScanMessage (const juce::String& file)
    {
        return "The scan ended because the plug-in file " + file + " crashed the scanner. "
               "It is listed as crashed now; the plug-ins after it were not scanned yet. "
               "Scan again to scan them.";
    }

private:
    struct Entry { juce::String status, path, identifier, name; };

    Entry getEntry (int row) const;
    void removeEntries (const juce::Array<Entry>& entries);
    bool launchScanner (const juce::StringArray& arguments);
    bool launchFileScan (const juce::StringArray& paths, bool recordFailures);
    void scanHasEnded();
    void reloadList();

    PluginManager& manager;
    UserPrompts& prompts;
    juce::AudioPluginFormatManager& formatManager;
    juce::KnownPluginList& knownList;

    juce::File scannerProgram, scannerProgramOverride;
    bool scanCancelled = false;     // ended by the user: what it stopped on did not crash it
    juce::TableListBox table;
    juce::ValueTree tableData { "pluginTableData" };
    std::unique_ptr<juce::ChildProcess> scannerProcess;
    int reloadCountdown = 20;

    int sortColumnId = 1;
    bool sortForwards = true;

    juce::TextButton scanButton, optionsButton, okButton;
    juce::Label titleLabel, countLabel, downloadLabel;
    juce::ProgressBar downloadProgress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListTableListBox)
};
