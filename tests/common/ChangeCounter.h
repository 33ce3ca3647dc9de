#pragma once

#include <juce_events/juce_events.h>

/** Counts the change messages of the broadcasters it listens to. */
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
    int count = 0;
};

/** Delivers the change messages posted so far. */
inline void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
