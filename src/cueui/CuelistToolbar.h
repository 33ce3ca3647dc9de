#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "cues/CueFactory.h"

#include <memory>

/** The toolbar of a cue-list component: one square button per cue kind, which is not
    clicked but dragged onto the cue tree, where the rows turn it into a new cue of its
    kind. Message thread.
*/
class CuelistToolbar  : public juce::Toolbar
{
public:
    CuelistToolbar();
    ~CuelistToolbar() override;

private:
    std::unique_ptr<juce::ToolbarItemFactory> factory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CuelistToolbar)
};

//==============================================================================
/** Makes the tool items; item ids are cue type ids. */
class CueListToolFactory  : public juce::ToolbarItemFactory
{
public:
    static constexpr const char* dragDescription = "CueListToolItem";

    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    void getDefaultItemSet (juce::Array<int>& ids) override;
    juce::ToolbarItemComponent* createItem (int itemId) override;
};

//==============================================================================
/** One cue kind's button. A press starts a drag with this item as the source, and the
    drop target asks it, as a cue factory, for the new cue. */
class CueListToolItem  : public juce::ToolbarButton,
                         public CueFactory
{
public:
    CueListToolItem (int cueTypeId, const juce::String& name, std::unique_ptr<juce::Drawable> icon);

    std::unique_ptr<Cue> createNewCue() override        { return CueFactory::createCue (typeId); }
    int getCueTypeId() const noexcept                   { return typeId; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override   {}
    void parentHierarchyChanged() override;
    bool getToolbarItemSizes (int toolbarDepth, bool isToolbarVertical,
                              int& preferredSize, int& minSize, int& maxSize) override;

private:
    int typeId;

    // The toolbar the item belongs to: one that does not fit is shown in the toolbar's
    // menu of the items left out, outside the toolbar, and drags from there too.
    juce::Component::SafePointer<juce::Toolbar> home;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListToolItem)
};
