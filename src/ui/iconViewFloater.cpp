/*
 * Frames one borrowed component below a 12-pixel strip. showContent() swaps the pointer and the
 * child together, and resized() gives the content the rest of the area.
 */
#include "ui/iconViewFloater.h"

iconViewFloater::iconViewFloater (const juce::String& name)
    : juce::Component (name)
{
    setOpaque (true);
}

iconViewFloater::~iconViewFloater()
{
    // The content belongs to its panel.
    if (content != nullptr)
        removeChildComponent (content);
}

void iconViewFloater::showContent (juce::Component* newContent)
{
    if (content != nullptr && content != newContent && content->getParentComponent() == this)
        removeChildComponent (content);

    content = newContent;

    if (content != nullptr)
        addAndMakeVisible (*content);

    // Swapping the content leaves the window's own size unchanged, so the layout has to be run by
    // hand.
    resized();
}

void iconViewFloater::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3e3e3e));
}

void iconViewFloater::resized()
{
    if (content != nullptr)
        content->setBounds (0, topMargin, getWidth(), getHeight() - topMargin);
}
