#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ProcessorChain.h"
#include "views/ChainAreaComp.h"
#include "views/ChainInputBox.h"
#include "views/ChainUiCompBase.h"

class DataModule;
class PluginWindowManager;

/** One row of the chain view: the chain's head box on the left and the horizontally
    scrolling strip of its plug-in boxes on the right. A press on the row (its margins,
    the head box or the head box's name) selects the chain. The row takes plug-in boxes
    dropped on it: from another chain they move here (copied with Ctrl or Alt); from
    its own chain they are only copied. Message thread.
*/
class ChainUiComp : public juce::Component,
                    public ChainUiCompBase,
                    public juce::DragAndDropTarget,
                    private juce::ComponentListener
{
public:
    static constexpr int headWidth = 130;
    static constexpr int rowHeight = 115;

    ChainUiComp (DataModule& dataModule, PluginWindowManager& pluginWindowManager);
    ~ChainUiComp() override;

    ProcessorChain* getChain() const noexcept;
    ChainInputBox& getInputBox() noexcept               { return *inputBox; }
    ChainAreaComp& getPluginArea() noexcept             { return *pluginArea; }
    juce::Viewport& getPlugViewport() noexcept          { return *plugViewport; }

    /** The chain index a plug-in dropped at that point of the row lands at: the gap of
        the strip under the point, counted in the strip's own (scrolled) coordinates;
        the number of plug-ins (the end) on the head box and right of the last box. */
    int getDropIndexAt (juce::Point<int> rowPosition) const;

    /** Whether a drop copies rather than moves: Ctrl or Alt held now. */
    static bool isCopyModifierDown();

    void releaseProcessor (QvProcessorBase*) override {}
    void updateChannels() override;
    void updateContent() override;

    void mouseDown (const juce::MouseEvent& e) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    static constexpr const char* dragDescription = "chainPlugin";

private:
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    /** The strip loses the scroll bar's height while it is wider than the row. */
    void layOutStrip();

    DataModule& dataModule;
    PluginWindowManager& pluginWindowManager;
    std::unique_ptr<ChainAreaComp> pluginArea;
    std::unique_ptr<ChainInputBox> inputBox;
    std::unique_ptr<juce::Viewport> plugViewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainUiComp)
};
