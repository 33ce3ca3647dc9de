#include "cueui/LiveCueList.h"

#include "cues/CueListManager.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/CuePageWidgets.h"
#include "ui/CorvaneIcons.h"

LiveCueList::LiveCueList (CueListWindowManager& windows, CueListManager* manager, DataModule& dm)
    : windowManager (windows),
      cueListManager (manager)
{
    setName ("liveCueList");

    comboList.setName ("comboList");
    comboList.setEditableText (false);
    comboList.setJustificationType (juce::Justification::centredLeft);
    comboList.setTextWhenNothingSelected ({});
    comboList.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    comboList.addListener (this);
    addAndMakeVisible (comboList);

    CuePageWidgets::setUpLabel (label, "new label", "Active Cue List:", *this);

    cueUi = std::make_unique<CueListComponent> (cueListManager, &dm);
    cueUi->setName ("cueUi");
    addAndMakeVisible (*cueUi);

    addButton.setName ("addButton");
    const auto addIcon = CorvaneIcons::createDrawable (CorvaneIcons::Id::add, juce::Colours::black);
    addButton.setImages (addIcon.get(), addIcon.get());
    addButton.addListener (this);
    addAndMakeVisible (addButton);

    if (cueListManager != nullptr)
        cueListManager->addChangeListener (this);

    windowManager.addChangeListener (this);

    refreshListCombo();
    showCueList (nullptr);
    setSize (600, 400);
}

LiveCueList::~LiveCueList()
{
    windowManager.removeChangeListener (this);

    if (cueListManager != nullptr)
        cueListManager->removeChangeListener (this);

    comboList.removeListener (this);
    addButton.removeListener (this);
}

CueList* LiveCueList::findList (int selectorId) const
{
    return cueListManager != nullptr ? cueListManager->getCueListById ((juce::uint32) selectorId) : nullptr;
}

void LiveCueList::showCueList (CueList* list)
{
    // Every refresh of the selector shows the list again: the one on show keeps its
    // rows, their openness and the editor of its selected cue.
    if (list == nullptr || list != cueUi->getCueList())
        cueUi->setCueList (list);

    cueUi->setVisible (list != nullptr);
    windowManager.setSelectedLiveListId (list != nullptr ? list->getUid() : 0);
}

void LiveCueList::refreshListCombo()
{
    // The window manager's live list is the one on show, or the one a workspace recall
    // (a project's load among them) has just named, before this view heard of it.
    auto* shown = findList ((int) windowManager.getSelectedLiveListId());
    const int shownId = shown != nullptr ? (int) shown->getUid() : -1;

    comboList.clear (juce::dontSendNotification);

    if (cueListManager != nullptr)
    {
        for (int i = 0; i < cueListManager->getNumCueLists(); ++i)
        {
            if (auto* list = cueListManager->getCueList (i))
            {
                const auto text = list->getDisplayName();
                const int id = (int) list->getUid();

                if (text.isNotEmpty() && id != 0)
                    comboList.addItem (text, id);
            }
        }
    }

    // The component gets its list again, or is hidden when that list has gone, at once:
    // a notification left for later could come after a load has named another list,
    // and take the view back to the list of the show before.
    comboList.setSelectedId (shownId, juce::dontSendNotification);
    showCueList (shown);
}

void LiveCueList::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));
}

void LiveCueList::resized()
{
    const int w = getWidth(), h = getHeight();

    label.setBounds (w - 341, 2, 120, 24);
    comboList.setBounds (w - 221, 2, 182, 24);
    addButton.setBounds (w - 34, 2, 30, 24);
    cueUi->setBounds (0, 27, w, h - 28);
}

void LiveCueList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The window manager speaks after a workspace named the live list, the cue-list
    // manager when lists come, go or are renamed: the refresh shows the named list.
    refreshListCombo();
}

void LiveCueList::buttonClicked (juce::Button* button)
{
    if (button == &addButton && cueListManager != nullptr)
        showCueList (cueListManager->addNewCueList());
}

void LiveCueList::comboBoxChanged (juce::ComboBox* changed)
{
    if (changed == &comboList)
        showCueList (findList (comboList.getSelectedId()));
}
