#include "ui/DialogLaunch.h"
#include "ui/X11WindowHints.h"

namespace DialogLaunch
{
namespace
{
    bool isOwnerWindow (juce::Component* c)
    {
        if (c == nullptr || ! c->isOnDesktop() || ! c->isShowing())
            return false;

        auto* peer = c->getPeer();
        return peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0;
    }
}

juce::Component* windowItComesFrom (juce::Component* fallback)
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* box = modal.getModalComponent (i); box != nullptr && isOwnerWindow (box->getTopLevelComponent()))
            return box->getTopLevelComponent();

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (isOwnerWindow (focused->getTopLevelComponent()))
            return focused->getTopLevelComponent();

    if (fallback != nullptr && isOwnerWindow (fallback->getTopLevelComponent()))
        return fallback->getTopLevelComponent();

    return nullptr;
}

juce::DialogWindow* launchAbove (juce::DialogWindow::LaunchOptions& options)
{
    auto* owner = windowItComesFrom (options.componentToCentreAround);

    // Created on the desktop but not shown yet: the window manager reads the owner
    // when the window is mapped.
    auto* dialog = options.create();

    if (dialog == nullptr)
        return nullptr;

    if (owner != nullptr)
        X11WindowHints::setTransientFor (*dialog, *owner);

    dialog->enterModalState (true, nullptr, true);
    dialog->toFront (true);
    return dialog;
}
}
