/*
 * Lays out one chain row and handles selection and drops on it. The row follows a processor
 * through its base class and passes the chain on to the head box and the plug-in strip in
 * updateChannels(). A drop is turned into a chain index from the strip's box positions and then
 * handed to the source or target chain. The strip sets its own width, and the row answers a size
 * change by fitting the strip's height to the viewport.
 */
#include "views/ChainUiComp.h"

#include "app/DataModule.h"
#include "engine/AudioCore.h"
#include "pluginwindows/PluginWindowManager.h"
#include "views/ChainPlugBox.h"

ChainUiComp::ChainUiComp (DataModule& dm, PluginWindowManager& windows)
    : dataModule (dm),
      pluginWindowManager (windows)
{
    inputBox = std::make_unique<ChainInputBox> (dataModule.getAudioCore()->getChainManager(), pluginWindowManager);
    addAndMakeVisible (*inputBox);

    plugViewport = std::make_unique<juce::Viewport> ("Plug Viewport");
    addAndMakeVisible (*plugViewport);
    plugViewport->setScrollBarThickness (10);
    plugViewport->setScrollBarsShown (false, true);

    pluginArea = std::make_unique<ChainAreaComp> (dataModule, pluginWindowManager);
    // The viewport does not own the strip (false), so the destructor deletes the viewport first
    // and the strip after it.
    plugViewport->setViewedComponent (pluginArea.get(), false);
    pluginArea->setSize (20, 30);
    pluginArea->addComponentListener (this);

    setOpaque (true);
    inputBox->addMouseListener (this, false);
    setSize (600, rowHeight);
}

ChainUiComp::~ChainUiComp()
{
    pluginArea->removeComponentListener (this);
    inputBox->removeMouseListener (this);
    inputBox.reset();
    plugViewport.reset();
    pluginArea.reset();
}

ProcessorChain* ChainUiComp::getChain() const noexcept
{
    return dynamic_cast<ProcessorChain*> (processor.get());
}

// Also runs when the same chain is set again or its channels change, so both children are handed
// the chain each time.
void ChainUiComp::updateChannels()
{
    auto* chain = getChain();
    inputBox->setProcessor (chain);
    pluginArea->setProcessor (chain);
}

void ChainUiComp::updateContent()
{
}

void ChainUiComp::mouseDown (const juce::MouseEvent&)
{
    if (auto* chain = getChain())
        pluginWindowManager.getPluginSelection().selectOnly (chain);
}

//==============================================================================
bool ChainUiComp::isCopyModifierDown()
{
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    return mods.isCtrlDown() || mods.isAltDown();
}

int ChainUiComp::getDropIndexAt (juce::Point<int> rowPosition) const
{
    auto* chain = getChain();
    const auto numPlugins = chain != nullptr ? chain->getNumProcessors() : 0;

    if (rowPosition.x < plugViewport->getX())
        return numPlugins;

    // In the strip's own coordinates, so that a scrolled strip counts its hidden boxes.
    const auto stripX = pluginArea->getLocalPoint (this, rowPosition).x;
    int index = 0;

    // Counts the boxes whose centre lies left of the point. With centres at 82, 250 and 418, a
    // drop at 300 gives index 2, between the second and third box; a drop exactly on a centre
    // lands before that box.
    while (index < numPlugins && pluginArea->getBoxX (index) + pluginArea->boxWidth / 2 < stripX)
        ++index;

    return index;
}

bool ChainUiComp::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString() == dragDescription && details.sourceComponent.get() != this;
}

void ChainUiComp::itemDropped (const SourceDetails& details)
{
    auto* box = dynamic_cast<ChainPlugBox*> (details.sourceComponent.get());
    auto* target = getChain();

    if (box == nullptr || target == nullptr || details.description.toString() != dragDescription)
        return;

    auto* plugin = box->getPlugin();

    if (plugin == nullptr)
        return;

    auto* source = dynamic_cast<ProcessorChain*> (plugin->getParentChain());
    const auto copy = isCopyModifierDown();
    // The modifier keys and the index are read before the chain is changed, while the strip still
    // shows the boxes the user dropped onto.
    const auto index = getDropIndexAt (details.localPosition);

    // Either call may rebuild the strips, the dragged box included: nothing after.
    if (source != nullptr && source != target)
        source->moveProcessorToChain (plugin, *target, index, copy);
    else if (source == target && copy)
        target->moveProcessor (index, plugin, true);
}

//==============================================================================
void ChainUiComp::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (&c == pluginArea.get() && wasResized)
        layOutStrip();
}

void ChainUiComp::layOutStrip()
{
    // The viewport shows its only scroll bar exactly then.
    const auto barShown = pluginArea->getWidth() > plugViewport->getWidth();
    const auto height = plugViewport->getHeight() - (barShown ? plugViewport->getScrollBarThickness() : 0);

    // Setting the height resizes the strip and leads back here through componentMovedOrResized();
    // this test ends that loop. With the 111 pixel viewport the height is 111, or 101 while the 10
    // pixel scroll bar shows.
    if (pluginArea->getHeight() != height)
        pluginArea->setSize (pluginArea->getWidth(), height);
}

void ChainUiComp::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    inputBox->setBounds (2, 2, 132, h - 4);
    plugViewport->setBounds (134, 2, w - 134, 111);
    layOutStrip();
}

void ChainUiComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
