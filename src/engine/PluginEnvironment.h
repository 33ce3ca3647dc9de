#pragma once

#include "engine/ProcessorEnvironment.h"

namespace juce { class Component; }

class PluginContainer;
class PluginManager;

/** What a plug-in container reaches of the program around it beyond what every
    processor does. The data module implements it and hands it to the plug-in
    manager, which gives it to every container it makes. Message thread.
*/
class PluginEnvironment : public ProcessorEnvironment
{
public:
    /** The program's plug-in manager. The engine only hands it on to the layers above,
        which know the class. */
    virtual PluginManager* getPluginManager() = 0;

    /** Shows the plug-in's context menu (PluginContainer::getPluginMenuItems) at the
        anchor, modally, and carries out the chosen item; dismissing does nothing. */
    virtual void showPluginMenu (PluginContainer& plugin, juce::Component* anchor) = 0;
};
