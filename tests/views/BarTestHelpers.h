#pragma once

// What the bar tests share: finding children by component name, mouse-downs with given
// buttons and keys, and the call-out boxes on the desktop.

#include <juce_gui_basics/juce_gui_basics.h>

#include "common/TestWait.h"

namespace BarTestHelpers
{
    /** The first component named so below the parent, searched depth first. */
    template <typename Type = juce::Component>
    Type* findNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name)
                if (auto* typed = dynamic_cast<Type*> (child))
                    return typed;

            if (auto* found = findNamed<Type> (*child, name))
                return found;
        }

        return nullptr;
    }

    /** A press at (2, 2) of the event component, as its listeners receive it. */
    inline juce::MouseEvent mouseDownOn (juce::Component& eventComponent, juce::ModifierKeys mods)
    {
        const juce::Point<float> position (2.0f, 2.0f);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &eventComponent, &eventComponent, now, position, now, 1, false);
    }

    const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
    const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
    const juce::ModifierKeys middleButton { juce::ModifierKeys::middleButtonModifier };
    const juce::ModifierKeys ctrlLeftButton { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

    /** The call-out boxes now on the desktop. */
    inline juce::Array<juce::CallOutBox*> findCallOuts()
    {
        juce::Array<juce::CallOutBox*> boxes;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
                boxes.add (box);

        return boxes;
    }

    /** The content of the only call-out box, when it is of that type. */
    template <typename Type>
    Type* findCallOutContent()
    {
        auto boxes = findCallOuts();

        if (boxes.size() != 1)
            return nullptr;

        for (auto* child : boxes[0]->getChildren())
            if (auto* typed = dynamic_cast<Type*> (child))
                return typed;

        return nullptr;
    }

    /** Dismisses every call-out box and waits until they are gone. */
    inline bool closeCallOuts()
    {
        for (auto* box : findCallOuts())
            box->dismiss();

        return TestWait::pumpUntil ([] { return findCallOuts().isEmpty(); });
    }

    /** The colour at a point of the component painted on its own. */
    inline juce::Colour pixelAt (juce::Component& c, int x, int y)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image.getPixelAt (x, y);
    }
}
