#pragma once

// A bare dock manager with panels of known sizes, and small readers of its state.

#include <gtest/gtest.h>

#include "engine/Identifiers.h"
#include "ui/DockManager.h"

namespace DockTestRig
{
    struct TestDock : DockManager
    {
        TestDock()                  { setSize (1000, 700); }
        ~TestDock() override        { setMainComponent (nullptr); }

        /** A panel around an empty content of the size; side −1 leaves it undocked. */
        DockablePanelComponent* add (int id, int width, int height, int side, const juce::Drawable* icon = nullptr)
        {
            auto content = std::make_unique<juce::Component>();
            content->setSize (width, height);
            auto* panel = addPanel (std::move (content), icon, id, "Panel " + juce::String (id));

            if (side >= 0)
                dockPanel (panel, side);

            return panel;
        }

        juce::Component main;
    };

    inline juce::Array<int> idsOf (DockAreaComponent& area)
    {
        juce::Array<int> ids;

        for (int i = 0; i < area.getNumPanels(); ++i)
            ids.add (area.getPanel (i)->getPanelId());

        return ids;
    }

    inline juce::ValueTree layoutOf (DockManager& dock)
    {
        juce::ValueTree layout (IDs::DockablePanelLayout);
        dock.saveLayout (layout);
        return layout;
    }

    inline juce::ValueTree panelElement (int id, bool docked, int dockPos = 0)
    {
        return juce::ValueTree (IDs::dockablePanel).setProperty ("ID", id, nullptr)
                                                   .setProperty ("docked", docked, nullptr)
                                                   .setProperty ("dockPos", dockPos, nullptr);
    }

    /** A drag description of the kind the framework hands a target. */
    inline juce::DragAndDropTarget::SourceDetails dragOf (juce::Component* source, juce::Point<int> at,
                                                  const juce::String& description = "DOCKPANEL:x")
    {
        return { description, source, at };
    }

    /** Where a list point lies in the column's coordinates. */
    inline juce::Point<int> columnPoint (DockAreaComponent& area, int listY)
    {
        return area.getLocalPoint (&area.getListContent(), juce::Point<int> (10, listY));
    }
}
