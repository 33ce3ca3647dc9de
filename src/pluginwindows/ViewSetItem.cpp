#include "pluginwindows/ViewSetItem.h"

#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "pluginwindows/PluginWindow.h"

ViewSetItem::ViewSetItem (PluginContainer* p)
    : plugin (p)
{
}

ViewSetItem::~ViewSetItem()
{
    hideWindow();
}

void ViewSetItem::setPlugin (PluginContainer* newPlugin)
{
    hideWindow();
    plugin = newPlugin;
}

void ViewSetItem::showWindow()
{
    hidden = false;

    if (plugin == nullptr || window != nullptr)
        return;

    // Deleting the window from its own close button is safe: nothing of it runs
    // after the callback returns.
    window = std::make_unique<PluginWindow> (*plugin, [this]
    {
        hideWindow();
        hidden = true;
    });

    if (! storedBounds.isEmpty())
        window->setBounds (storedBounds);
    else if (plugin->getWindowPosition() != juce::Point<int> (-1, -1))
        window->setTopLeftPosition (plugin->getWindowPosition());
    else
        window->centreWithSize (window->getWidth(), window->getHeight());

    window->setVisible (true);
    plugin->setWindowOpen (true);
}

void ViewSetItem::hideWindow()
{
    if (window == nullptr)
        return;

    storedBounds = window->getScreenBounds();

    if (plugin != nullptr)
    {
        plugin->setWindowPosition (storedBounds.getPosition());
        plugin->setWindowOpen (false);
    }

    window.reset();
}

juce::Rectangle<int> ViewSetItem::getWindowBounds() const
{
    return window != nullptr ? window->getScreenBounds() : storedBounds;
}

void ViewSetItem::setWindowBounds (juce::Rectangle<int> bounds)
{
    storedBounds = bounds;

    if (window != nullptr)
        window->setBounds (bounds);
}

juce::ValueTree ViewSetItem::saveToTree() const
{
    juce::ValueTree item (IDs::storedViewSetItem);
    const auto bounds = getWindowBounds();

    item.setProperty (IDs::storedViewSetItemPosX, bounds.getX(), nullptr);
    item.setProperty (IDs::storedViewSetItemPosY, bounds.getY(), nullptr);
    item.setProperty (IDs::storedViewSetItemWidth, bounds.getWidth(), nullptr);
    item.setProperty (IDs::storedViewSetItemHeight, bounds.getHeight(), nullptr);
    item.setProperty (IDs::storedViewSetItemWindowHidden, hidden, nullptr);
    item.setProperty (IDs::storedViewSetItemPluginId, (juce::int64) (plugin != nullptr ? plugin->getId() : 0u), nullptr);
    return item;
}

void ViewSetItem::loadFromTree (const juce::ValueTree& item)
{
    setWindowBounds ({ (int) item.getProperty (IDs::storedViewSetItemPosX, 0),
                       (int) item.getProperty (IDs::storedViewSetItemPosY, 0),
                       (int) item.getProperty (IDs::storedViewSetItemWidth, 0),
                       (int) item.getProperty (IDs::storedViewSetItemHeight, 0) });
    hidden = (bool) item.getProperty (IDs::storedViewSetItemWindowHidden, false);
}
