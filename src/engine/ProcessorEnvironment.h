#pragma once

#include "engine/QvControllable.h"

class ProcessorSelection;

/** What a processor reaches of the program around it. The data module implements
    it; processors are given it at construction and ask it each time, since the
    selection only exists while the main content component does. Message thread.
*/
class ProcessorEnvironment
{
public:
    virtual ~ProcessorEnvironment() = default;

    /** The controller manager, or nullptr when there is none. */
    virtual QvControllable::Manager* getControllerManager() = 0;

    /** The plug-in selection, or nullptr while there is none. */
    virtual ProcessorSelection* getProcessorSelection() = 0;
};
