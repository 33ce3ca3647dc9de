#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/RoutingTexts.h"

class PatchContainer;
class Router;

/** The popup menus that route one pin at a time, for the patch views, the plug-in
    routing panels, the MIDI routing editors and the multiple-chain selector, and the
    handlers that turn a chosen audio item into a patch edit.

    Audio item ids pack the node's index in the graph's node list (plus 1) into the
    high 16 bits and the channel into the low 16 bits; "Not Connected" is -1 and 0
    means nothing was chosen. MIDI item ids are the node ids themselves, bit for bit
    (ids from the millisecond counter may pass 2^31 and read as negative). An id stays
    valid only while the node list is unchanged between building the menu and
    handling its result; stale or malformed ids are refused.

    Message thread only.
*/
class RoutingMenus
{
public:
    using Side = RoutingTexts::Side;

    /** Whether an audio menu offers the device channels alone or the processors too. */
    enum class Offer { everything, hardwareOnly };

    static constexpr int notConnectedId = -1;

    explicit RoutingMenus (Router& router) noexcept   : router (router) {}

    /** Input side: the sources for the pin (node, channel); output side: its targets.
        Processors that would close a loop are shown disabled. */
    void fillAudioRoutingMenu (juce::PopupMenu& menu, juce::uint32 nodeId, int channel,
                               Side side, Offer offer) const;

    /** The processors that can send MIDI to the node (input side) or take its MIDI
        (output side); ticks come from the stored patch when one is given. The callers
        apply the chosen node id through the router's or the patch's MIDI edits. */
    void fillMidiRoutingMenu (juce::PopupMenu& menu, juce::uint32 nodeId, Side side,
                              const PatchContainer* container = nullptr) const;

    /** Applies a choice from the output pin's menu: without Shift or Ctrl, and with at
        most one target so far, the choice replaces the target; otherwise it toggles
        that one target. Returns whether anything was done. */
    bool handleOutputMenuResult (juce::uint32 nodeId, int channel, int itemId);

    /** The mirror image for the input pin's menu and its sources. */
    bool handleInputMenuResult (juce::uint32 nodeId, int channel, int itemId);

    struct Pin
    {
        juce::uint32 nodeId = 0;    // 0 when the id names no node
        int channel = 0;
    };

    Pin decodeMenuItemId (int itemId) const;

    struct IdParts
    {
        int highPart = 0;
        int channel = 0;
    };

    static int makeMenuItemId (int highPart, int channel) noexcept;

    /** A MIDI menu's item id for a node id, and back. */
    static int midiMenuItemId (juce::uint32 nodeId) noexcept;
    static juce::uint32 nodeIdFromMidiMenuItem (int itemId) noexcept;
    static IdParts splitMenuItemId (int itemId) noexcept;

    /** Shift or Ctrl held: a menu choice adds to (or toggles in) what is chosen instead of
        replacing it. */
    static bool isAddingToSelection();

private:
    bool canMakeConnection (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel) const;

    Router& router;

    JUCE_DECLARE_NON_COPYABLE (RoutingMenus)
};
