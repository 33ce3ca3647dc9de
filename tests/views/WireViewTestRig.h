/*
 * Runs the real user interface over a test data module, with prompts and menus answered from
 * preset values instead of by a person. A test sets the answers, builds boxes through the rig, and
 * sends mouse gestures straight to the components on the canvas. Changes made in the router can
 * reach the canvas later, so a test waits for the wires to match before it inspects them.
 */
#pragma once

// A data module with the whole user interface around it, for the wire view's tests:
// scripted plug-in chooser and menus, synthetic mouse gestures on the canvas.

#include "app/ModelTestRig.h"
#include "app/UiComponent.h"
#include "common/ScopedSetting.h"
#include "cues/AudioCueEngine.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDeviceList.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/ThemeColours.h"
#include "ui/WidgetPrompts.h"
#include "views/GraphView.h"
#include "views/ProcessorView.h"
#include "views/WireView.h"

namespace WireViewTestRig
{
    using ModelTestRig::pumpUntil;
    using ModelTestRig::SettingsFolderTest;
    using ModelTestRig::Wire;

    // Preset answers for the prompts. With chosen left null the plug-in chooser returns nothing,
    // and each call records its area even then.
    struct ChooserPrompts : ModelTestRig::BasicPrompts
    {
        std::unique_ptr<juce::PluginDescription> choosePlugin (juce::Component&, const juce::Rectangle<int>& area) override
        {
            chooserAreas.add (area);
            // Hands out a copy, so the same choice can answer later calls too.
            return chosen != nullptr ? std::make_unique<juce::PluginDescription> (*chosen) : nullptr;
        }

        /** "Save Project?": 1 Yes, 2 No, 0 Cancel. */
        int askYesNoCancel (const juce::String&, const juce::String&) override   { return saveAnswer; }

        std::unique_ptr<juce::PluginDescription> chosen;
        juce::Array<juce::Rectangle<int>> chooserAreas;
        int saveAnswer = 0;
    };

    /** Answers every menu with one item id and keeps the items it was shown. */
    struct MenuAnswer : WidgetPrompts
    {
        explicit MenuAnswer (int id) : answer (id) {}

        bool askForName (const NameBox&, juce::String&) override    { return false; }

        int showMenu (const juce::PopupMenu& menu) override
        {
            // Each entry is the id, a space and the text, so item 5 called Delete is kept as "5
            // Delete". The iterator does not descend into submenus, and entries from successive
            // menus pile up in the same list.
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);

            return answer;
        }

        int answer;
        juce::StringArray items;
        // Declared last, so it is built from this object once answer and items exist, and is
        // destroyed before they are.
        ScopedOverride scoped { *this };
    };

    struct Rig : ModelTestRig::RigBase<ChooserPrompts>
    {
        Rig() : RigBase (true) {}

        WireView& wire() const              { return *ui.getWireView(); }
        GraphView& graph() const            { return wire().getGraphView(); }
        ChainManager& chains() const        { return core().getChainManager(); }
        MidiHandler& midi() const           { return core().getMidiHandler(); }
        PluginWindowManager& windows() const { return *ui.getPluginWindowManager(); }

        // Looks a box up by node id. The box must already exist, so wait for it first if it is
        // created asynchronously.
        NodeBase& node (juce::uint32 id) const
        {
            auto* n = graph().findNode (id);
            EXPECT_NE (n, nullptr) << "no box for " << id;
            return *n;
        }

        /** A chain with its box. */
        ProcessorChain& chain (const juce::String& name)
        {
            auto* c = chains().createChain (name);
            // There is no waiting here: the box is expected as soon as createChain returns.
            EXPECT_NE (graph().findNode (c->getId()), nullptr);
            return *c;
        }

        void openStereoDevice()
        {
            // Opening the device is not enough, as the boxes must show its channels too: the wait
            // ends when the first box has two output pins and the second two input pins.
            openVirtualDevice ("Virtual Stereo", 2, 2, 0, [this]
            {
                return graph().getNode (0)->getNumOutputPins() == 2 && graph().getNode (1)->getNumInputPins() == 2;
            });
        }

        /** Waits until the canvas shows exactly the router's connections between boxes. */
        bool wiresFollowRouter()
        {
            // Checks both directions: each router connection between two boxes needs a wire, and
            // the totals must agree so that no stale wire remains. With eight connections, one of
            // them to a node without a box, shown ends at 7, and an eighth wire on the canvas
            // keeps the wait going.
            return pumpUntil ([this]
            {
                int shown = 0;

                for (int i = 0; i < router().getNumConnections(); ++i)
                {
                    auto* c = router().getConnection (i);

                    if (graph().findNode (c->sourceNodeId) == nullptr || graph().findNode (c->destNodeId) == nullptr)
                        continue;

                    if (graph().findConnector (c->sourceNodeId, c->sourceChannelIndex, c->destNodeId, c->destChannelIndex) == nullptr)
                        return false;

                    ++shown;
                }

                // A wire still being dragged also counts as unsettled, even when the totals match.
                return graph().getNumConnectors() == shown && graph().getWireBeingDragged() == nullptr;
            });
        }

        // Built from the base class's dm, so it is created after the base and destroyed before it.
        UiComponent ui { dm };
    };

    /** A mouse event for the component, as the framework would send it. */
    inline juce::MouseEvent eventFor (juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition,
                                      bool dragged, juce::ModifierKeys mods, int clicks = 1)
    {
        // One timestamp serves as both the event time and the press time, so the press appears to
        // have lasted no time.
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &target, &target, now, downPosition, now, clicks, dragged);
    }

    /** Presses at the first canvas point, moves through the others and releases at the
        last, all sent to the component under the press as the framework does. */
    inline void gesture (GraphView& canvas, std::initializer_list<juce::Point<int>> canvasPoints,
                         juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        // At least one point is required. Points a, b, c give a press at a, drags to b and c, and
        // a release at c flagged as dragged; a single point gives a plain click.
        const std::vector<juce::Point<int>> points (canvasPoints);
        auto* target = canvas.getComponentAt (points.front());

        if (target == nullptr)
            target = &canvas;

        // A handler may delete the component it was called on, for instance when a click removes a
        // box, so the pointer is checked before each further event.
        juce::Component::SafePointer<juce::Component> safe (target);
        // Converts at the moment of each call, so the result stays right if the component has
        // moved during the drag.
        auto local = [&] (juce::Point<int> p) { return target->getLocalPoint (&canvas, p.toFloat()); };
        const auto down = local (points.front());
        const auto held = juce::ModifierKeys (button.getRawFlags());

        target->mouseDown (eventFor (*target, down, down, false, held));

        for (size_t i = 1; i < points.size() && safe != nullptr; ++i)
            target->mouseDrag (eventFor (*target, local (points[i]), down, true, held));

        // The release still carries the button flags, as in JUCE's own mouse-up events, so
        // handlers can tell which button it was.
        if (safe != nullptr)
            target->mouseUp (eventFor (*target, local (points.back()), down, points.size() > 1, held));
    }

    /** The canvas point of a box's pin centre. */
    inline juce::Point<int> pinCentre (NodeBase& node, int channel, bool input)
    {
        float x = 0, y = 0;
        EXPECT_TRUE (node.getPinCentre (channel, input, x, y)) << "no pin " << channel << " on " << node.getNodeId();
        // The casts drop the fraction: a centre at (41.5, 8.9) becomes (41, 8).
        return { (int) x, (int) y };
    }
}
