#pragma once

#include <juce_events/juce_events.h>

#include "app/ProcessorAddRemoveListener.h"

class DataModule;

/** The open project. Every change in the model marks it changed. */
class QvProject  : public juce::ChangeListener,
                   public ProcessorAddRemoveListener
{
public:
    explicit QvProject (DataModule& dataModule);
    ~QvProject() override;

    bool hasChanged() const noexcept      { return changed; }
    void setChanged (bool isChanged)      { changed = isChanged; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override    { setChanged (true); }
    void processorAdded (PluginContainer*) override                     { setChanged (true); }
    void processorAboutToBeRemoved (PluginContainer*) override          { setChanged (true); }
    void processorAddedByUser (PluginContainer*) override               { setChanged (true); }

private:
    DataModule& dataModule;
    bool changed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvProject)
};
