#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Puts the real pointer in a corner no test window reaches, for tests that feed mouse
    events to a window themselves: the pointer's own crossing and motion events, coming
    late on a busy machine, would move or end a fed drag wherever it happens to be. */
inline void parkThePointer()
{
    juce::Desktop::setMousePosition ({ 1279, 799 });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
