#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The direct child of that component name, as the type asked for; none. */
template <typename Type>
Type* directChildNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return dynamic_cast<Type*> (c);

    return nullptr;
}

/** The texts of the component's own text buttons, in child order (an alert box's). */
inline juce::StringArray buttonTextsOf (juce::Component& parent)
{
    juce::StringArray texts;

    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());

    return texts;
}
