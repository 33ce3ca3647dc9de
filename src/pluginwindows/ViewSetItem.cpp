/*
 * Runs the life of one plug-in's window, from opening and placing it to tracking, handing over and
 * closing it. showWindow goes through createWindow, and hideWindow through deleteWindow, which
 * gives the window to the manager. Place and size outlive the window, so that it can reopen where
 * it stood and be stored in a tree. The hidden flag decides whether showWindow opens or closes.
 */
#include "pluginwindows/ViewSetItem.h"

#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/PluginContainer.h"
#include "pluginwindows/PluginWindow.h"
#include "pluginwindows/PluginWindowManager.h"

ViewSetItem::ViewSetItem (PluginContainer* p, PluginWindowManager* manager)
    : plugin (p),
      windowManager (manager)
{
}

ViewSetItem::~ViewSetItem()
{
    deleteWindow();
}

void ViewSetItem::deleteWindow()
{
    if (window == nullptr)
        return;

    // The retired window lives on for a while and must not report to an item that may be gone.
    window->removeComponentListener (this);

    // Deleted a moment later by the manager, outside whatever event closed it.
    if (windowManager != nullptr)
        windowManager->retireWindow (std::move (window));
    else
        window.reset();
}

void ViewSetItem::setPlugin (PluginContainer* newPlugin)
{
    hideWindow();
    plugin = newPlugin;
}

void ViewSetItem::createWindow()
{
    if (window != nullptr || plugin == nullptr || windowManager == nullptr)
        return;

    // A closed window that still waits for deletion holds the plug-in's editor.
    windowManager->deleteClosedWindows (plugin);

    window = std::make_unique<PluginWindow> (plugin, windowManager, windowManager->getDataModule());
    window->addComponentListener (this);
    // Read here because the listener was added too late to hear of sizes set during construction.
    width = window->getWidth();
    height = window->getHeight();
}

void ViewSetItem::showWindow()
{
    if (plugin == nullptr)
        return;

    if (hidden)
    {
        hideWindow();
        return;
    }

    createWindow();

    if (window == nullptr)
        return;

    window->setVisible (true);
    plugin->setWindowOpen (true);

    // The item's own place wins over the plug-in's last one: with x = -1 and a last position of
    // 200, 80, the window goes to 200, 80.
    if (x < 0)
    {
        const auto last = plugin->getWindowPosition();
        x = last.x;
        y = last.y;
    }

    // The window keeps the size its editor gives it; only the place is applied.
    // placed with its editor: centring the header alone hangs a tall editor off the screen
    if (x < 0)
        window->centreWithEditor();
    else
        window->placeAt ({ x, y });
}

void ViewSetItem::hideWindow()
{
    if (window == nullptr)
        return;

    // The position has to be read before deleteWindow gives the window away.
    if (plugin != nullptr)
    {
        plugin->setWindowOpen (false);
        plugin->setWindowPosition (window->getPosition());
    }

    // Done before the pause, so messages running in it see no open window and a nested hideWindow
    // returns at once.
    deleteWindow();

    // A plug-in editor may still post messages for the deleted window: let them run
    // before anything else reaches it. Nothing of this item is touched afterwards, as
    // the item may be gone by then.
    if (windowManager != nullptr)
        windowManager->runClosePause (closePauseMs);
}

void ViewSetItem::setWindowVisible (bool visible)
{
    // Set first: showWindow reads it, and after hideWindow the item may be gone.
    hidden = ! visible;

    if (visible)
        showWindow();
    else
        hideWindow();
}

void ViewSetItem::takeWindowFrom (ViewSetItem& other)
{
    if (other.window == nullptr || &other == this)
        return;

    // The giving item stops listening first, so it keeps its stored place when the window moves
    // later.
    other.window->removeComponentListener (&other);
    auto handed = std::move (other.window);

    // This item's own window, if any, makes room. The plug-in's open state stays as it is.
    deleteWindow();
    window = std::move (handed);
    window->addComponentListener (this);
}

void ViewSetItem::toBack()
{
    if (window != nullptr)
        window->toBack();
}

void ViewSetItem::toFront()
{
    // Raises the window without taking keyboard focus.
    if (window != nullptr)
        window->toFront (false);
}

void ViewSetItem::componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized)
{
    if (&component != window.get())
        return;

    if (wasMoved)
    {
        x = component.getX();
        y = component.getY();
    }

    if (wasResized)
    {
        width = component.getWidth();
        height = component.getHeight();
    }
}

void ViewSetItem::saveToTree (juce::ValueTree& child) const
{
    // The caller still appends the empty child, which keeps stored positions equal to item
    // positions.
    if (plugin == nullptr)
        return;

    child.setProperty (IDs::storedViewSetItemPluginId, (juce::int64) plugin->getId(), nullptr);
    child.setProperty (IDs::storedViewSetItemPosX, x, nullptr);
    child.setProperty (IDs::storedViewSetItemPosY, y, nullptr);
    child.setProperty (IDs::storedViewSetItemWidth, width, nullptr);
    child.setProperty (IDs::storedViewSetItemHeight, height, nullptr);
    child.setProperty (IDs::storedViewSetItemWindowHidden, hidden, nullptr);
}

void ViewSetItem::loadFromTree (const juce::ValueTree& child)
{
    const auto id = (juce::uint32) InputChecks::readInt64 (child.getProperty (IDs::storedViewSetItemPluginId), 0);

    if (plugin == nullptr || plugin->getId() != id)
    {
        // Null when the stored plug-in is not loaded; the item then keeps its place and flag but
        // showWindow does nothing.
        auto* stored = windowManager != nullptr ? windowManager->findLoadedPlugin (id) : nullptr;

        if (plugin != nullptr)
            hideWindow();

        plugin = stored;
    }

    auto read = [&child] (const juce::Identifier& name, int& member)
    {
        if (child.hasProperty (name))
            member = InputChecks::readInt (child.getProperty (name));
    };

    read (IDs::storedViewSetItemPosX, x);
    read (IDs::storedViewSetItemPosY, y);
    read (IDs::storedViewSetItemWidth, width);
    read (IDs::storedViewSetItemHeight, height);

    // Only the flag changes here; a window opens or closes at the next showWindow.
    if (child.hasProperty (IDs::storedViewSetItemWindowHidden))
        hidden = (bool) child.getProperty (IDs::storedViewSetItemWindowHidden);
}
