#pragma once

class PluginContainer;

/** Told when plug-ins come into the model and before they leave it. Listeners are
    called from the last registered to the first; one may remove itself (or another)
    during the call. Message thread.
*/
class ProcessorAddRemoveListener
{
public:
    virtual ~ProcessorAddRemoveListener() = default;

    virtual void processorAdded (PluginContainer* plugin) = 0;
    virtual void processorAboutToBeRemoved (PluginContainer* plugin) = 0;
    virtual void processorAddedByUser (PluginContainer* plugin) = 0;
};
