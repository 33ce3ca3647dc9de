/*
 * Lets the user pick the plug-in, snapshot, chunk option and fade time of a snapshot cue.
 * updateFromCue copies the cue into the widgets, and the combo, button and Return key handlers
 * write single changes back. The plug-in combo is the page's working choice: the snapshot combo,
 * the snapshot lookup and the choice of list to listen to go through its selected id. snapshotCue
 * is a plain pointer that does not clear itself, so the handlers test cue.get() before they use
 * it.
 */
#include "cueui/PluginSnapshotCueContent.h"

#include "app/DataModule.h"
#include "cues/PluginSnapshotCue.h"
#include "cueui/CuePageWidgets.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshotList.h"
#include "plugins/PluginManager.h"

PluginSnapshotCueContent::PluginSnapshotCueContent (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    CuePageWidgets::setUpCombo (comboPlugin, "comboPlugin", "Select Plugin To Recall", {}, *this, *this);
    CuePageWidgets::setUpLabel (chunkLabel, "chunkLabel", "Recall options:", *this);

    chunkModeNoChunk.setName ("chunkModeNoChunk");
    chunkModeNoChunk.setComponentID ("chunkModeNoChunk");
    chunkModeNoChunk.setButtonText (TRANS ("Don't Load Chunks"));
    chunkModeNoChunk.setTooltip (TRANS ("\"Chunks\" Are plugin data that can not be faded. With this button you can choose to not recall this data"));
    chunkModeNoChunk.setRadioGroupId (1);
    chunkModeNoChunk.addListener (this);
    addAndMakeVisible (chunkModeNoChunk);

    editFadeTime.setComponentID ("editFadeTime");
    editFadeTime.setMultiLine (false);
    editFadeTime.setReturnKeyStartsNewLine (false);
    editFadeTime.setReadOnly (false);
    editFadeTime.setCaretVisible (true);
    editFadeTime.setPopupMenuEnabled (true);
    addAndMakeVisible (editFadeTime);

    CuePageWidgets::setUpLabel (labelFadeTime, "labelFadeTime", "Fade Time:", *this);
    CuePageWidgets::setUpCombo (comboSnapshot, "comboSnapshot", "Select Snapshot To Recall", {}, *this, *this);
    CuePageWidgets::setUpLabel (pluginLabel, "labelFadeTime", "Plugin:", *this);
    CuePageWidgets::setUpLabel (snapshotLabel, "labelFadeTime", "Snapshot", *this);

    editFadeTime.addListener (this);

    // Comes after the widgets are set up: setSize runs resized, and updateFromCue fills the combos
    // and the time field.
    setSize (600, 400);
    updateFromCue();
}

PluginSnapshotCueContent::~PluginSnapshotCueContent()
{
    // The snapshot list would otherwise keep a pointer to this page and call it after deletion.
    listenToSnapshotsOf (nullptr);
}

void PluginSnapshotCueContent::resized()
{
    comboPlugin.setBounds (2, 25, 238, 24);
    chunkLabel.setBounds (248, 2, 150, 22);
    chunkModeNoChunk.setBounds (248, 26, 150, 24);
    editFadeTime.setBounds (255, 74, 115, 24);
    labelFadeTime.setBounds (247, 50, 150, 24);
    comboSnapshot.setBounds (2, 74, 238, 24);
    pluginLabel.setBounds (0, 0, 150, 24);
    snapshotLabel.setBounds (0, 49, 150, 24);
}

void PluginSnapshotCueContent::updateFromCue()
{
    snapshotCue = dynamic_cast<PluginSnapshotCue*> (cue.get());

    if (snapshotCue == nullptr)
        return;

    editFadeTime.showTime (snapshotCue->getDuration(), true);
    // The order matters: the snapshot combo and the listening both read the plug-in combo's
    // selection, so that one is filled and selected first.
    fillPluginCombo();
    fillSnapshotCombo();
    updateChunkToggle();
    listenToSnapshotsOf (getSelectedPlugin());
}

void PluginSnapshotCueContent::fillPluginCombo()
{
    // Silent, as a notification would reach comboBoxChanged with nothing selected and set the
    // cue's processor to null.
    comboPlugin.clear (juce::dontSendNotification);

    if (dataModule != nullptr)
    {
        if (auto* plugins = dataModule->getPluginManager())
        {
            for (int i = 0; i < plugins->getNumPlugins(); ++i)
                if (auto* plugin = plugins->getPlugin (i))
                    if (plugin->getId() != 0 && plugin->getName().isNotEmpty())
                        comboPlugin.addItem (plugin->getName(), (int) plugin->getId());
        }
    }

    if (snapshotCue != nullptr)
        comboPlugin.setSelectedId (snapshotCue->getPluginId(), juce::dontSendNotification);
}

void PluginSnapshotCueContent::fillSnapshotCombo()
{
    comboSnapshot.clear (juce::dontSendNotification);

    auto* plugin = getSelectedPlugin();

    if (plugin == nullptr)
        return;

    auto& snapshots = plugin->getSnapshotList();

    for (int i = 0; i < snapshots.getNumSnapshots(); ++i)
        if (auto* snapshot = snapshots.getSnapshot (i))
            if (snapshot->getId() != 0 && snapshot->getName().isNotEmpty())
                comboSnapshot.addItem (snapshot->getName(), snapshot->getId());

    // A snapshot that is no longer in the list has no item, so the combo stays blank; the cue is
    // not changed here.
    if (snapshotCue != nullptr && snapshotCue->getSnapshotId() != 0)
        comboSnapshot.setSelectedId (snapshotCue->getSnapshotId(), juce::dontSendNotification);
}

void PluginSnapshotCueContent::updateChunkToggle()
{
    // The button says the opposite of the cue's flag: chunks loaded means the toggle is off.
    if (snapshotCue != nullptr)
        chunkModeNoChunk.setToggleState (! snapshotCue->getLoadChunks(), juce::dontSendNotification);
}

PluginContainer* PluginSnapshotCueContent::getSelectedPlugin() const
{
    const int id = comboPlugin.getSelectedId();

    if (id == 0 || dataModule == nullptr)
        return nullptr;

    if (auto* plugins = dataModule->getPluginManager())
        return plugins->getPluginById (id);

    return nullptr;
}

void PluginSnapshotCueContent::listenToSnapshotsOf (PluginContainer* plugin)
{
    // Staying with the same plug-in changes nothing. Null passes on, so that a call with nullptr,
    // as from the destructor, leaves the old list and listens to none.
    if (plugin == listenedPlugin.get() && plugin != nullptr)
        return;

    // A plug-in that is gone took its list with it: nothing to leave.
    if (auto* old = listenedPlugin.get())
        old->getSnapshotList().removeChangeListener (this);

    listenedPlugin = plugin;

    if (plugin != nullptr)
        plugin->getSnapshotList().addChangeListener (this);
}

void PluginSnapshotCueContent::comboBoxChanged (juce::ComboBox* combo)
{
    if (cue.get() == nullptr)
        return;

    if (combo == &comboPlugin)
    {
        if (snapshotCue == nullptr)
            return;

        // The cue gets its new target first; the snapshot combo is then rebuilt from the chosen
        // plug-in's list.
        snapshotCue->setProcessor (getSelectedPlugin());
        fillSnapshotCombo();
    }
    else if (combo == &comboSnapshot)
    {
        auto* snapshotCueNow = dynamic_cast<PluginSnapshotCue*> (cue.get());
        auto* plugin = getSelectedPlugin();

        // Without a plug-in or a selected snapshot the cue keeps the snapshot it has.
        if (snapshotCueNow == nullptr || plugin == nullptr || comboSnapshot.getSelectedId() == 0)
            return;

        snapshotCueNow->setSnapshot (plugin->getSnapshotList().findSnapshotById (comboSnapshot.getSelectedId()));
    }
}

void PluginSnapshotCueContent::buttonClicked (juce::Button* button)
{
    if (button != &chunkModeNoChunk || cue.get() == nullptr || snapshotCue == nullptr)
        return;

    // Inverts the cue's own flag and does not read the button's state: in a JUCE radio group a
    // click leaves a lit button lit, so the button cannot report being switched off.
    snapshotCue->setLoadChunks (! snapshotCue->getLoadChunks());
}

// Return stores the time. A stored 1.234 s shows as 1.23, so reading back an untouched field would
// lose the 4 ms.
void PluginSnapshotCueContent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor != &editFadeTime)
        return;

    // Left as it was, the field keeps the stored time: its text shows hundredths only.
    if (auto* snapshotCueNow = dynamic_cast<PluginSnapshotCue*> (cue.get()); snapshotCueNow != nullptr && editFadeTime.isEdited())
        snapshotCueNow->setFadeTime (editFadeTime.getTime());
}
