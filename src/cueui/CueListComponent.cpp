/*
 * Builds the toolbar, tree, editor and status bar of one cue list's view, lays them out and
 * switches them between Edit and Show mode. setCueList hands the list to the tree first, then
 * refreshes the status bar, which reads list and mode back from the tree, and last calls
 * changeListenerCallback itself, so that the mode applies without waiting for a message. Later
 * changes of the list come in through the same callback. The tree's openness travels as XML text
 * in a ValueTree property, also when the same list is only being rebuilt.
 */
#include "cueui/CueListComponent.h"

#include "cues/CueIdentifiers.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueListStatusBar.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListWindow.h"
#include "cueui/CuelistToolbar.h"

CueListComponent::CueListComponent (CueListManager* cueListManager, DataModule* dataModule)
{
    toolbar = std::make_unique<CuelistToolbar>();
    toolbar->setName ("toolBar");
    addAndMakeVisible (*toolbar);

    editorArea = std::make_unique<CueEditorArea> (dataModule);
    editorArea->setName ("cueEditorArea");
    addAndMakeVisible (*editorArea);

    tree = std::make_unique<CueListUi>();
    tree->setName ("cueListUiComp");
    addAndMakeVisible (*tree);

    // The bar keeps the plain pointer to the tree, so the tree has to exist before it.
    statusBar = std::make_unique<CueListStatusBar> (tree.get(), cueListManager, dataModule);
    statusBar->setName ("statusBar");
    addAndMakeVisible (*statusBar);

    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, false);
    addAndMakeVisible (*resizerBar);

    // Negative sizes are shares of the whole: the tree prefers 70 % and the editor 30 %, within
    // limits in pixels. The indices must match the order of the items array in resized() and the 1
    // given to the resizer bar.
    layout.setItemLayout (0, 200.0, 1000.0, -0.7);
    layout.setItemLayout (1, barThickness, barThickness, barThickness);
    layout.setItemLayout (2, 200.0, 4000.0, -0.3);

    tree->addSelectionListener (editorArea.get());
    setSize (600, 750);
}

CueListComponent::~CueListComponent()
{
    if (auto* l = list.get())
        l->removeChangeListener (this);

    toolbar.reset();
    editorArea.reset();
    tree.reset();
    statusBar.reset();
    resizerBar.reset();
    layout.clearAllItems();
    list = nullptr;
}

void CueListComponent::setCueList (juce::WeakReference<CueList> newList)
{
    // The same list again rebuilds its rows: the groups that were open stay open and
    // the selected cues stay selected.
    juce::ValueTree kept ("kept");
    const bool sameList = list.get() != nullptr && list.get() == newList.get();

    if (sameList)
        saveOpennessState (kept);

    if (auto* old = list.get())
        old->removeChangeListener (this);

    list = newList;

    if (auto* l = list.get())
        l->addChangeListener (this);

    // The tree drops all its rows here, and openness and selection with them; hence the saving
    // before and the restoring after.
    tree->setCueList (list);

    if (sameList)
        restoreOpennessState (kept);

    // Another list: the editor leaves the cue of the one before.
    tree->notifySelectionListenersIfChanged();
    // The tree skips a listener it already has, so repeating this for each list leaves a single
    // entry.
    tree->addSelectionListener (editorArea.get());
    statusBar->changeListenerCallback (nullptr);
    changeListenerCallback (nullptr);
}

void CueListComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* l = list.get();

    if (l == nullptr)
        return;

    if (auto* window = dynamic_cast<CueListWindow*> (getTopLevelComponent()))
        window->setName (l->getDisplayName());

    // The flag starts false, which fits the parts as the constructor shows them. A change that
    // leaves the mode alone, such as a new name, ends here without a new layout.
    if (l->isShowMode() == showModeApplied)
        return;

    showModeApplied = l->isShowMode();
    // The tree takes the mode before the status bar is refreshed, because the bar reads it from
    // the tree.
    tree->setShowMode (showModeApplied);
    toolbar->setVisible (! showModeApplied);
    editorArea->setVisible (! showModeApplied);
    statusBar->changeListenerCallback (nullptr);
    resizerBar->setVisible (! showModeApplied);
    resized();
}

void CueListComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void CueListComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    toolbar->setBounds (0, 0, w, toolbarHeight);
    statusBar->setBounds (0, h - statusBarHeight - 1, w, statusBarHeight);

    juce::Component* items[] = { tree.get(), resizerBar.get(), editorArea.get() };
    // At a height of 750 the three items share 690 pixels, from y = 30 to 720. The two flags stack
    // them vertically and give each the full width.
    layout.layOutComponents (items, 3, 0, toolbarHeight, w, h - toolbarHeight - statusBarHeight, true, true);

    // In Show mode the tree alone fills the space above the status bar.
    if (! toolbar->isVisible())
        tree->setBounds (0, 0, w, h - statusBarHeight);
}

void CueListComponent::saveOpennessState (juce::ValueTree& windowState) const
{
    auto xml = tree->getOpennessState (true);

    if (xml == nullptr)
        return;

    const auto text = xml->toString (juce::XmlElement::TextFormat());
    windowState.setProperty (IDs::CueListOpennessState, text, nullptr);
}

void CueListComponent::restoreOpennessState (const juce::ValueTree& windowState)
{
    // A property that was never written reads as an empty text.
    const auto text = windowState.getProperty (IDs::CueListOpennessState).toString();

    if (text.isEmpty())
        return;

    // The framework's parser also makes elements of cut-off or mismatched text, which
    // would clear the selection: only a tree's own openness element is applied.
    if (auto xml = juce::parseXML (text))
        if (xml->hasTagName ("OPEN") || xml->hasTagName ("CLOSED"))
            tree->restoreOpennessState (*xml, true);
}
