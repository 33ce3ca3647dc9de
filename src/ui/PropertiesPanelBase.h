#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DataModule;

/** The base of every dock panel's content: opaque, filled with the panel colour, and
    listening to the program's key mappings so shortcuts work while the panel has the
    keyboard focus. Message thread.
*/
class PropertiesPanelBase  : public juce::Component
{
public:
    explicit PropertiesPanelBase (DataModule* dataModule);
    ~PropertiesPanelBase() override;

    DataModule* getDataModule() const noexcept      { return dataModule; }

    void paint (juce::Graphics&) override;

protected:
    DataModule* dataModule;

private:
    juce::KeyListener* keyMappings = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesPanelBase)
};
