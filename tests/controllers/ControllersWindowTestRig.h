#pragma once

// The controllers window on the controller rig: a window over a controller of test
// controls, plug-ins to map them to, answers for the name boxes and menus, and clicks
// at given places of a component.

#include "ControllerTestRig.h"

#include "controllers/ControlEditor.h"
#include "controllers/ControlListItem.h"
#include "controllers/ControlMapEditor.h"
#include "controllers/ControllerEditor.h"
#include "controllers/ControllerMapParentItem.h"
#include "controllers/ControllerMapTree.h"
#include "controllers/ControllerMapTreeItem.h"
#include "controllers/ControllersList.h"
#include "controllers/ControllersWindow.h"
#include "ui/WidgetPrompts.h"
#include "views/BarTestHelpers.h"

namespace ControllersWindowTestRig
{
    using namespace ControllerTestRig;
    using QvProjectTestRig::pumpUntil;

    /** Answers name boxes with the text given (cancels without one) and every menu with
        the item id given, keeping what was asked. */
    struct Answers : WidgetPrompts
    {
        bool askForName (const NameBox& box, juce::String& name) override
        {
            names.add (box.title);

            if (nameAnswer.isEmpty())
                return false;

            name = nameAnswer;
            return true;
        }

        int showMenu (const juce::PopupMenu& menu) override
        {
            juce::PopupMenu::MenuItemIterator items (menu);

            while (items.next())
                menus.add (items.getItem().text);

            return menuAnswer;
        }

        juce::String nameAnswer;
        int menuAnswer = 0;
        juce::StringArray names, menus;
    };

    /** A press at (x, y) of the component with the buttons and keys. */
    inline juce::MouseEvent pressAt (juce::Component& c, float x, float y, juce::ModifierKeys mods)
    {
        const juce::Point<float> position (x, y);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, position, now, 1, false);
    }

    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
    const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
    const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

    using BarTestHelpers::findNamed;
    using BarTestHelpers::findCallOuts;
    using BarTestHelpers::closeCallOuts;

    /** The content of any call-out box of that type (the bar helpers want a single box). */
    template <typename Type>
    Type* findCallOutContent()
    {
        for (auto* box : findCallOuts())
            for (auto* child : box->getChildren())
                if (auto* typed = dynamic_cast<Type*> (child))
                    return typed;

        return nullptr;
    }

    inline juce::Image snapshotOf (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    /** The painted row of a tree item. */
    inline juce::Image paintRow (ControllerMapTreeItem& item, int width = 400)
    {
        juce::Image image (juce::Image::ARGB, width, ControllerMapTreeItem::rowHeight, true);
        juce::Graphics g (image);
        item.paintItem (g, width, ControllerMapTreeItem::rowHeight);
        return image;
    }

    class ControllersWindowTest : public QvProjectTestRig::ProjectTest {};

    /** A window (not on the desktop) over a test controller with two knobs, a chain
        with a gain plug-in and a parameter plug-in on its own. */
    struct Fixture
    {
        Fixture()
        {
#if CORVANE_HAVE_TEST_PLUGINS
            auto& chain = rig.addChain ("Strings");
            gain = rig.loadIntoChain (rig.gain(), chain);
            params = rig.loadStandalone (rig.params());
#endif
            window = std::make_unique<ControllersWindow> (rig.manager(), rig.dm.get());
            window->setSize (900, 800);
        }

        ~Fixture()
        {
            closeCallOuts();
            window.reset();
        }

        ControllerEditor& editor()          { return window->getEditor(); }
        ControllerMapTree& tree()           { return editor().getControlMapEditor().getTree(); }
        ControllerMap& map()                { return *rig.manager().getActiveMap(); }

        /** The editor in map mode on the surface, the tree built afresh. */
        void showInMapMode()
        {
            editor().setController (&surface);
            editor().setMapMode (true);
            tree().rebuild();
        }

        ControlListItem* rowItem (int row)
        {
            return dynamic_cast<ControlListItem*> (editor().getControlList().getComponentForRowNumber (row));
        }

        Rig rig;
        TestController& surface { rig.addController (2) };
        PluginContainer* gain = nullptr;
        PluginContainer* params = nullptr;
        std::unique_ptr<ControllersWindow> window;
        Answers answers;
        WidgetPrompts::ScopedOverride answering { answers };
    };
}
