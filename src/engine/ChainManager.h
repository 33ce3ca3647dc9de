#pragma once

#include <juce_events/juce_events.h>

class DataModule;
class Router;

class ChainManager  : public juce::ChangeListener,
                      public juce::ChangeBroadcaster
{
public:
    ChainManager (DataModule* dataModule, Router& router);
    ~ChainManager() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

private:
    DataModule* dataModule;
    Router& router;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainManager)
};
