/*
 * Makes windows paint a given screen area immediately instead of when the message loop next gets
 * to it. All the work is in screenArea(); the other functions choose the area for it.
 */
#include "ui/RepaintUnder.h"

namespace RepaintUnder
{
    void screenArea (juce::Rectangle<int> area)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
        {
            auto* window = desktop.getComponent (i);

            if (window == nullptr || ! window->isShowing())
                continue;

            const auto local = window->getLocalArea (nullptr, area).getIntersection (window->getLocalBounds());

            if (local.isEmpty())
                continue;

            // This only marks the area as dirty; the peer's call below does the painting before
            // the function returns.
            window->repaint (local);

            if (auto* peer = window->getPeer())
                peer->performAnyPendingRepaintsNow();
        }
    }

    void allWindows()
    {
        screenArea (juce::Desktop::getInstance().getDisplays().getTotalBounds (true));
    }

    void hideAndRepaint (juce::Component& window)
    {
        if (! window.isVisible())
            return;

        const auto area = window.getScreenBounds();
        // Hidden first, so that screenArea() passes over this window as not showing.
        window.setVisible (false);
        screenArea (area);
    }
}
