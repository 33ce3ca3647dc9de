/*
 * Gives a panel its opaque background and, for its lifetime, the application's key mappings as a
 * key listener.
 */
#include "ui/PropertiesPanelBase.h"
#include "app/Corvane2Application.h"
#include "ui/ThemeColours.h"

PropertiesPanelBase::PropertiesPanelBase (DataModule* module)
    : dataModule (module)
{
    setOpaque (true);

    if (auto* commands = Corvane2Application::getCommandManager())
    {
        keyMappings = commands->getKeyMappings();
        addKeyListener (keyMappings);
    }
}

PropertiesPanelBase::~PropertiesPanelBase()
{
    // Stays null when there was no command manager at construction, so nothing was added.
    if (keyMappings != nullptr)
        removeKeyListener (keyMappings);
}

void PropertiesPanelBase::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::panelBackground);
}
