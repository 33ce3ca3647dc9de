#pragma once

#include "engine/PluginContainer.h"
#include "engine/PluginEnvironment.h"
#include "engine/ProcessorTestDoubles.h"

#include <utility>
#include <vector>

/** A plug-in environment with no plug-in manager that notes every plug-in menu it is asked to show. */
struct FakePluginEnvironment : PluginEnvironment
{
    QvControllable::Manager* getControllerManager() override    { return &manager; }
    ProcessorSelection* getProcessorSelection() override        { return &selection; }
    PluginManager* getPluginManager() override                  { return nullptr; }

    void showPluginMenu (PluginContainer& plugin, juce::Component* anchor) override
    {
        menusShown.push_back ({ &plugin, anchor });
    }

    ProcessorTestDoubles::FakeManager manager;
    ProcessorTestDoubles::FakeSelection selection;
    std::vector<std::pair<PluginContainer*, juce::Component*>> menusShown;
};
