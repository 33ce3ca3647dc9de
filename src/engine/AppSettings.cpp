/*
 * Keeps an atomic pointer to settings that the caller owns, and falls back to a static set while
 * it is null.
 */
#include "AppSettings.h"

namespace
{
    juce::PropertySet& getStandIn()
    {
        static juce::PropertySet standIn;
        return standIn;
    }

    std::atomic<juce::PropertySet*> installed { nullptr };
}

juce::PropertySet& AppSettings::get()
{
    if (auto* s = installed.load())
        return *s;

    return getStandIn();
}

void AppSettings::install (juce::PropertySet* settings)
{
    installed = settings;
}
