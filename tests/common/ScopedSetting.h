#pragma once

#include "engine/AppSettings.h"

/** Sets (or, with a void value, removes) one setting for the length of a test and
    puts the old state back afterwards.
*/
struct ScopedSetting
{
    ScopedSetting (const juce::String& k, const juce::var& value) : key (k)
    {
        auto& s = AppSettings::get();
        hadValue = s.containsKey (key);
        previous = s.getValue (key);

        if (value.isVoid())
            s.removeValue (key);
        else
            s.setValue (key, value);
    }

    ~ScopedSetting()
    {
        if (hadValue)
            AppSettings::get().setValue (key, previous);
        else
            AppSettings::get().removeValue (key);
    }

    juce::String key;
    bool hadValue = false;
    juce::String previous;
};
