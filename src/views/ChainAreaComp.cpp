/*
 * Keeps a row of boxes and add buttons in step with a chain. updateChannels() matches the number
 * of boxes to the chain, sets the strip's width and gives the boxes their plug-ins by position.
 * buttonClicked() turns a button's place in its array into the insert index. Boxes and buttons are
 * added and removed in pairs after the first button, so there is one button more than there are
 * boxes.
 */
#include "views/ChainAreaComp.h"

#include "views/ProcessorButtonIcons.h"

ChainAreaComp::ChainAreaComp (DataModule& dm, PluginWindowManager& windows)
    : dataModule (dm),
      pluginWindowManager (windows)
{
    setOpaque (false);
    // This button has no box, so that an empty chain can be given its first plug-in.
    addAddButton();
}

ChainAreaComp::~ChainAreaComp()
{
    addButtons.clear();   // last first, then the boxes
    boxes.clear();
}

ProcessorChain* ChainAreaComp::getChain() const noexcept
{
    return dynamic_cast<ProcessorChain*> (processor.get());
}

void ChainAreaComp::addAddButton()
{
    auto* button = addButtons.add (std::make_unique<IconButton> ("add" + juce::String (boxes.size()),
                                                                  juce::translate ("Click to add a new plugin here")));
    ProcessorButtonIcons::setAddImage (*button);
    button->setSize (addButtonSize, addButtonSize);
    button->setRound (true);
    button->setOpaque (false);
    button->addListener (this);
    addAndMakeVisible (button);
}

void ChainAreaComp::updateChannels()
{
    auto* chain = getChain();

    if (chain == nullptr)
        return;

    const auto n = chain->getNumProcessors();

    if (boxes.size() != n)
    {
        while (boxes.size() > n)
        {
            // Which pair goes doesn't matter: the remaining boxes get their plug-ins anew by
            // position below.
            boxes.remove (0);
            addButtons.remove (0);
        }

        while (boxes.size() < n)
        {
            addAndMakeVisible (boxes.add (std::make_unique<ChainPlugBox> (pluginWindowManager)));
            addAddButton();
        }
    }

    // Also for a chain that kept its count, so that a fresh strip has its width at once.
    setSize (getWidthFor (n), getHeight());

    // A processor that is not a PluginContainer arrives as null and leaves its box empty.
    for (int i = 0; i < boxes.size(); ++i)
        boxes.getUnchecked (i)->setProcessor (dynamic_cast<PluginContainer*> (chain->getProcessor (i)));
}

void ChainAreaComp::buttonClicked (juce::Button* button)
{
    // indexOf() gives -1 for a button that is not in the array, and the check below turns that
    // away.
    const auto index = addButtons.indexOf (dynamic_cast<IconButton*> (button));

    if (auto* chain = getChain(); chain != nullptr && index >= 0)
        chain->insertNewPlugin (index, button);   // the strip may be rebuilt meanwhile: nothing after
}

void ChainAreaComp::resized()
{
    const auto h = getHeight();
    const auto a = (h - addButtonSize) / 2;

    if (auto* first = addButtons.getFirst())
        first->setTopLeftPosition (gapToBox, a);

    for (int i = 0; i < boxes.size(); ++i)
    {
        // Box 0 stands at x = 21: a gap of 2, the 17-pixel button and another gap of 2.
        const auto x = getBoxX (i);
        boxes.getUnchecked (i)->setBounds (x, 0, boxWidth, h);

        if (auto* next = addButtons[i + 1])
            next->setTopLeftPosition (x + boxWidth + gapToBox, a);
    }
}
