/*
 * Ties three combo boxes to the action, list id and cue id of a control cue. The choices are
 * chained: the cue combo offers the cues of the list whose id the control cue stores, whatever the
 * list combo shows. A user's choice goes through comboBoxChanged into the cue, and the cue's
 * change message then runs updateFromCue, which rebuilds both target combos. Filling and selecting
 * are silent, so a refresh stores nothing.
 */
#include "cueui/CueControlCueEditor.h"

#include "app/DataModule.h"
#include "cues/CueControlCue.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "cueui/CuePageWidgets.h"

namespace
{
    // Command items in menu order, with the action each stores and whether it needs a cue.
    struct Command { int itemId; const char* text; int action; bool needsCue; };

    // Item ids are kept apart from the action values, so the menu can be reordered without
    // changing what cues store. Ids start at 1 because ComboBox uses 0 for no selection. The texts
    // are plain literals and pass through TRANS when the items are added.
    const Command commands[] =
    {
        { 1, "Fire Cue",                    CueControlCue::fireCue,    true  },
        { 2, "Fire Next Cue In List",       CueControlCue::goNext,     false },
        { 3, "Go To Cue (Set as \"Next\")", CueControlCue::setNextCue, true  },
        { 4, "Arm List",                    CueControlCue::armList,    false }
    };
}

CueControlCueEditor::CueControlCueEditor (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    CuePageWidgets::setUpCombo (cmbCommand, "cmbCommand", "The action that should be performed on the Cue/Cuelist",
                                {}, *this, *this);

    for (auto& c : commands)
        cmbCommand.addItem (TRANS (c.text), c.itemId);

    CuePageWidgets::setUpLabel (commandLabel, "new label", "Command:", *this);
    CuePageWidgets::setUpCombo (cmbList, "cmbList", "The target cue list", "Select List", *this, *this);
    CuePageWidgets::setUpLabel (listLabel, "new label", "List:", *this);
    CuePageWidgets::setUpCombo (cmbCue, "cmbCue", "The target cue", "Select Cue", *this, *this);
    CuePageWidgets::setUpLabel (cueLabel, "new label", "Cue:", *this);

    setSize (600, 400);
    // Needs the command items in place, since setSelectedId can only select an id that has been
    // added.
    updateFromCue();
}

CueControlCueEditor::~CueControlCueEditor() = default;

// Null when the cue is gone or is of another type, so callers check the result before use.
CueControlCue* CueControlCueEditor::getControlCue() const
{
    return dynamic_cast<CueControlCue*> (cue.get());
}

void CueControlCueEditor::resized()
{
    cmbCommand.setBounds (5, 30, 179, 24);
    commandLabel.setBounds (2, 5, 150, 24);
    cmbList.setBounds (195, 30, 179, 24);
    listLabel.setBounds (192, 5, 150, 24);
    cmbCue.setBounds (387, 30, 179, 24);
    cueLabel.setBounds (384, 5, 150, 24);
}

void CueControlCueEditor::updateFromCue()
{
    auto* controlCue = getControlCue();

    if (controlCue == nullptr)
        return;

    // An action outside the four leaves the command and the cue selector as they are.
    for (auto& c : commands)
    {
        // A stored goNext, for instance, selects item 2 and hides the cue combo; setNextCue
        // selects item 3 and shows it.
        if (c.action == controlCue->getControlAction())
        {
            cmbCommand.setSelectedId (c.itemId, juce::dontSendNotification);
            cmbCue.setVisible (c.needsCue);
        }
    }

    fillListCombo();
    fillCueCombo();
}

void CueControlCueEditor::fillListCombo()
{
    // Emptying first drops the old selection, so an early return or a target that is not found
    // leaves nothing selected. A notification here would call comboBoxChanged in the middle of a
    // refresh.
    cmbList.clear (juce::dontSendNotification);
    auto* controlCue = getControlCue();
    auto* manager = dataModule != nullptr ? dataModule->getCueListManager() : nullptr;

    if (controlCue == nullptr || manager == nullptr)
        return;

    int selectedIndex = -1;

    for (int i = 0; i < manager->getNumCueLists(); ++i)
    {
        if (auto* list = manager->getCueList (i))
        {
            const auto text = list->getDisplayName();

            if (text.isNotEmpty())
                cmbList.addItem (text, i + 1);

            // The first list with the stored id wins; the test on selectedIndex passes over later
            // matches.
            if (selectedIndex < 0 && list->getUid() == controlCue->getExternalListId())
                selectedIndex = i;
        }
    }

    if (selectedIndex >= 0)
        cmbList.setSelectedItemIndex (selectedIndex, juce::dontSendNotification);
}

void CueControlCueEditor::fillCueCombo()
{
    cmbCue.clear (juce::dontSendNotification);
    auto* controlCue = getControlCue();
    auto* manager = dataModule != nullptr ? dataModule->getCueListManager() : nullptr;

    if (controlCue == nullptr || manager == nullptr)
        return;

    // The lookup uses the id stored in the cue; when it gives null, the combo stays empty.
    auto* list = manager->getCueListById (controlCue->getExternalListId());

    if (list == nullptr)
        return;

    int selectedIndex = -1;

    for (int i = 0; i < list->getNumSubCues(); ++i)
    {
        auto* target = list->getSubCue (i);

        if (target == nullptr)
            continue;

        // A cue numbered 12 and named Intro appears as "12 - Intro", and the separator keeps the
        // text from being empty even without number or name. Item ids are one above the sub-cue
        // index, as 0 is reserved, and setItemEnabled below takes that id, not the index.
        cmbCue.addItem (target->getNumber() + " - " + target->getDisplayName(), i + 1);

        // A control cue may not aim at the group it sits in.
        if (target == controlCue->getParent())
            cmbCue.setItemEnabled (i + 1, false);

        if (selectedIndex < 0 && target->getUid() == controlCue->getExternalCueId())
            selectedIndex = i;
    }

    if (selectedIndex >= 0)
        cmbCue.setSelectedItemIndex (selectedIndex, juce::dontSendNotification);
}

void CueControlCueEditor::comboBoxChanged (juce::ComboBox* combo)
{
    auto* controlCue = getControlCue();

    if (controlCue == nullptr)
        return;

    if (combo == &cmbCommand)
    {
        // With nothing selected the id is 0, which no table entry has, so nothing is stored.
        for (auto& c : commands)
            if (c.itemId == cmbCommand.getSelectedId())
                controlCue->setControlAction (c.action);
    }
    else if (combo == &cmbList)
    {
        auto* manager = dataModule != nullptr ? dataModule->getCueListManager() : nullptr;
        // The index is -1 when nothing is selected. The upper bound is read from the manager at
        // this moment, since lists may have been removed after the combo was filled.
        const int index = cmbList.getSelectedItemIndex();

        if (manager != nullptr && index >= 0 && index < manager->getNumCueLists())
            if (auto* list = manager->getCueList (index))
                controlCue->setExternalListId (list->getUid());
    }
    else if (combo == &cmbCue)
    {
        // Resolved again from the stored list id, the same source fillCueCombo uses, and not from
        // the list combo's selection.
        auto* manager = dataModule != nullptr ? dataModule->getCueListManager() : nullptr;
        auto* list = manager != nullptr ? manager->getCueListById (controlCue->getExternalListId()) : nullptr;
        const int index = cmbCue.getSelectedItemIndex();

        if (list != nullptr && index >= 0 && index < list->getNumSubCues())
            if (auto* target = list->getSubCue (index))
                controlCue->setExternalCueId (target->getUid());
    }
}
