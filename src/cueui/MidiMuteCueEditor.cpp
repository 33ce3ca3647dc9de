/*
 * Lists the plug-ins and then the chains of the rig in one list box and lets clicks set what the
 * cue does to each one's MIDI. getRowProcessor turns a row into a processor, and painting,
 * clicking and muting all go through it, so they agree on the order. States are kept in the cue
 * under the processor's id, not its row. The typed cue pointer is a plain one, taken again at each
 * updateFromCue, so the methods that use it test the base's cue reference first.
 */
#include "cueui/MidiMuteCueEditor.h"

#include "app/DataModule.h"
#include "cues/MidiMuteCue.h"
#include "cueui/CuePageWidgets.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "plugins/PluginManager.h"
#include "ui/paintListBoxRow.h"

MidiMuteCueEditor::MidiMuteCueEditor (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    listBox.setComponentID ("listBox");
    addAndMakeVisible (listBox);

    CuePageWidgets::setUpButton (btnClear, "btnClear", "Clear All", "Un-mute All", *this, *this);
    CuePageWidgets::setUpButton (btnAll, "btnAll", "Mute All", "Midi-Mute All Plugins", *this, *this);
    CuePageWidgets::setUpLabel (mutedLabel, "new label", "Muted:", *this);
    CuePageWidgets::setUpLabel (notMutedLabel, "new label", "Not Muted:", *this, juce::Justification::centredRight);

    muteCue = dynamic_cast<MidiMuteCue*> (cue.get());
    listBox.setModel (this);
    setSize (600, 400);
}

MidiMuteCueEditor::~MidiMuteCueEditor()
{
    // The list box is a member and outlives this body, so it is cut off from the model before the
    // page comes apart.
    listBox.setModel (nullptr);
}

void MidiMuteCueEditor::paint (juce::Graphics& g)
{
    // The squares are the legend for the two labels, so their places belong with the label bounds
    // in resized.
    g.setColour (juce::Colour (0xffff005c));
    g.fillRect (55, 6, 12, 12);
    g.setColour (juce::Colour (0xff86ed56));
    g.fillRect (172, 6, 12, 12);
}

void MidiMuteCueEditor::resized()
{
    const int w = getWidth(), h = getHeight();

    listBox.setBounds (0, 30, w, h - 30);
    btnClear.setBounds (w - 182, 0, 86, 24);
    btnAll.setBounds (w - 89, 0, 86, 24);
    mutedLabel.setBounds (3, -1, 72, 24);
    notMutedLabel.setBounds (86, -1, 88, 24);
}

void MidiMuteCueEditor::updateFromCue()
{
    muteCue = dynamic_cast<MidiMuteCue*> (cue.get());
    // The rig may have gained or lost processors since the last refresh, so the list counts its
    // rows again before it repaints.
    listBox.updateContent();
    listBox.repaint();
}

int MidiMuteCueEditor::getNumPlugins() const
{
    auto* plugins = dataModule != nullptr ? dataModule->getPluginManager() : nullptr;
    return plugins != nullptr ? plugins->getNumPlugins() : 0;
}

int MidiMuteCueEditor::getNumChains() const
{
    auto* core = dataModule != nullptr ? dataModule->getAudioCore() : nullptr;
    return core != nullptr ? core->getChainManager().getNumChains() : 0;
}

QvProcessorBase* MidiMuteCueEditor::getRowProcessor (int row) const
{
    if (row < 0)
        return nullptr;

    const int numPlugins = getNumPlugins();

    // With 3 plug-ins and 2 chains, rows 0 to 2 are plug-ins, row 3 is chain 0, row 4 is chain 1
    // and row 5 gives none. A row below the plug-in count proves that the data module and its
    // plug-in manager exist, since without them the count is 0; the same holds for the audio core
    // and the chains.
    if (row < numPlugins)
        return dataModule->getPluginManager()->getPlugin (row);

    if (row - numPlugins < getNumChains())
        return dataModule->getAudioCore()->getChainManager().getChain (row - numPlugins);

    return nullptr;
}

int MidiMuteCueEditor::getNumRows()
{
    if (cue.get() == nullptr || muteCue == nullptr)
        return 0;

    return getNumPlugins() + getNumChains();
}

void MidiMuteCueEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (cue.get() == nullptr || muteCue == nullptr)
        return;

    auto* processor = getRowProcessor (row);

    if (processor == nullptr)
        return;

    const auto id = (int) processor->getId();
    auto background = juce::Colours::transparentBlack;
    auto text = juce::Colours::transparentBlack;

    if (muteCue->hasMuteState (id))
    {
        background = juce::Colour (muteCue->isMuted (id) ? mutedColour : unmutedColour);
        text = juce::Colours::black;
    }

    paintListBoxRow (processor->getName(), row, g, width, height, selected, background, text, 3);
}

void MidiMuteCueEditor::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (cue.get() == nullptr || muteCue == nullptr)
        return;

    if (auto* processor = getRowProcessor (row))
    {
        const auto id = (int) processor->getId();

        // One click moves a row on by one step: no state becomes muted, muted becomes un-muted,
        // and un-muted loses its state, which is different from un-muted: the cue then holds
        // nothing for that processor.
        if (! muteCue->hasMuteState (id))
            muteCue->setMuteState (id, true, true);
        else if (muteCue->isMuted (id))
            muteCue->setMuteState (id, false, true);
        else
            muteCue->removeMuteState (id);
    }

    listBox.repaintRow (row);
}

void MidiMuteCueEditor::buttonClicked (juce::Button* button)
{
    if (cue.get() == nullptr || muteCue == nullptr)
        return;

    if (button == &btnClear)
    {
        muteCue->clearMuteStates();
    }
    else if (button == &btnAll)
    {
        // Covers the same rows the list shows, and also turns rows set to un-mute into mute.
        for (int i = 0; i < getNumPlugins() + getNumChains(); ++i)
            if (auto* processor = getRowProcessor (i))
                muteCue->setMuteState ((int) processor->getId(), true, true);
    }
}
