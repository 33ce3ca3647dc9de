#pragma once

// A data module with a virtual device of four inputs and four outputs, and the patch
// grid's parts on it: the two label areas and the crosspoints between them, laid out
// as the grid view lays them out.

#include "app/DataModuleTestRig.h"
#include "common/ScopedSetting.h"
#include "cues/AudioCueEngine.h"
#include "engine/Identifiers.h"
#include "views/PatchGridLabelArea.h"
#include "views/PatchGridXpointArea.h"

namespace juce
{
    // Readable failures for the label lists.
    inline void PrintTo (const StringArray& strings, std::ostream* os)
    {
        *os << "[" << strings.joinIntoString ("|") << "]";
    }
}

namespace PatchGridTestRig
{
    using namespace DataModuleTestRig;

    constexpr int cell = PatchGridNode::cellSize;

    /** Where a node's channel is, as "node id/channel", or "-" for nothing. */
    inline juce::String pinAt (const PatchGridLabelArea& area, int cellIndex)
    {
        if (auto* node = area.getNodeAtCell (cellIndex))
            return juce::String (node->getNodeId()) + "/" + juce::String (area.getChannelAtCell (cellIndex));

        return "-";
    }

    /** Every cell of the area in order, one entry each. */
    inline juce::StringArray pinsOf (const PatchGridLabelArea& area)
    {
        juce::StringArray pins;
        const auto length = area.getOrientation() == PatchGridNode::rows ? area.getHeight() : area.getWidth();

        for (int i = 0; i < length / cell; ++i)
            pins.add (pinAt (area, i));

        return pins;
    }

    inline juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt,
                                     bool dragged)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, downAt, now, 1, dragged);
    }

    /** Press, drag through the points in turn (none: a click) and release at the last. */
    inline void gesture (PatchGridXpointArea& area, juce::Point<float> from, std::initializer_list<juce::Point<float>> through)
    {
        area.mouseDown (mouseAt (area, from, from, false));
        auto last = from;

        for (auto p : through)
        {
            area.mouseDrag (mouseAt (area, p, from, true));
            last = p;
        }

        area.mouseUp (mouseAt (area, last, from, through.size() > 0));
    }

    /** The centre of a cell in crosspoint coordinates. */
    inline juce::Point<float> centreOf (int column, int row)
    {
        return { (float) (column * cell + cell / 2), (float) (row * cell + cell / 2) };
    }

    struct GridRig : Rig
    {
        GridRig()
        {
            openVirtual ("Virtual 8 Channels", 4, 4);   // four of the eight channels active
            sources.setSize (150, 0);
            destinations.setSize (0, 150);
            sources.addHardwareNode();
            destinations.addHardwareNode();
            sources.addProcessorNode (dm->getAudioCueEngine());
            xpoints.addChangeListener (&sources);
            xpoints.addChangeListener (&destinations);
        }

        ~GridRig()
        {
            xpoints.removeChangeListener (&sources);
            xpoints.removeChangeListener (&destinations);
        }

        /** A graph node of the grid on both sides, as the grid view adds it. */
        void addToGrid (QvProcessorBase* processor)
        {
            ASSERT_NE (processor, nullptr);
            sources.addProcessorNode (processor);
            destinations.addProcessorNode (processor);
        }

        ProcessorChain* addChain (const juce::String& name)
        {
            auto* chain = chains().createChain (name);
            addToGrid (chain);
            return chain;
        }

        /** The copy of the patch follows the router's change messages. */
        bool showsConnection (int column, int row)
        {
            return pumpUntil ([&] { return xpoints.isCellConnected (column, row); });
        }

        void settle()       { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

        PatchGridLabelArea sources { PatchGridNode::rows, *dm };
        PatchGridLabelArea destinations { PatchGridNode::columns, *dm };
        PatchGridXpointArea xpoints { *dm, sources, destinations };
    };
}
