#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ProcessorChain.h"
#include "ui/IconButton.h"
#include "views/ChainPlugBox.h"
#include "views/ChainUiCompBase.h"

class DataModule;
class PluginWindowManager;

/** The strip of a chain row: one plug-in box per plug-in of the chain, in processing
    order, with a round add button before the first box, between every two boxes and
    after the last. Add button k inserts a new plug-in at index k. The strip makes
    itself as wide as its boxes need (the row's viewport scrolls it) and reuses its
    boxes by position when the chain changes. Message thread.
*/
class ChainAreaComp : public juce::Component,
                      public ChainUiCompBase,
                      public juce::Button::Listener
{
public:
    static constexpr int gapToBox = 2;

    ChainAreaComp (DataModule& dataModule, PluginWindowManager& pluginWindowManager);
    ~ChainAreaComp() override;

    ProcessorChain* getChain() const noexcept;

    int getNumBoxes() const noexcept                { return boxes.size(); }
    ChainPlugBox* getBox (int index) const noexcept { return boxes[index]; }
    int getNumAddButtons() const noexcept           { return addButtons.size(); }
    IconButton* getAddButton (int index) const noexcept { return addButtons[index]; }

    /** The width the strip takes for n boxes. */
    int getWidthFor (int numBoxes) const noexcept   { return addButtonSize + (boxWidth + addButtonSize + 4) * numBoxes + 4; }
    /** Where box i stands. */
    int getBoxX (int index) const noexcept          { return addButtonSize + 4 + (boxWidth + addButtonSize + 4) * index; }

    void releaseProcessor (QvProcessorBase*) override {}
    void updateChannels() override;
    void updateContent() override                   { updateChannels(); }

    void buttonClicked (juce::Button* button) override;
    void resized() override;

    const int boxWidth = ChainPlugBox::boxWidth;
    const int addButtonSize = 17;

private:
    void addAddButton();

    juce::OwnedArray<ChainPlugBox> boxes;
    juce::OwnedArray<IconButton> addButtons;
    DataModule& dataModule;
    PluginWindowManager& pluginWindowManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainAreaComp)
};
