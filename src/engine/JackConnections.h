#pragma once

#include <juce_core/juce_core.h>

/** The connections between the program's JACK ports and any other ports, read before
    the device closes and put back after it opened again.

    Closing a JACK device takes the program's client off the server, which drops every
    connection made to its ports by other clients or a patchbay; opening it again only
    connects the ports of the chosen device. A show would go silent on every device reset.

    The program's client is the one named as the framework names it; when the server has
    renamed it (another program took the name first) the connections are left as they are,
    since which client is ours cannot be told. libjack is loaded at run time, as the
    framework loads it: without it nothing is kept and nothing fails.

    Message thread only; each call opens and closes a short-lived client of its own.
*/
class JackConnections
{
public:
    /** One connection: a port of ours by its short name, and the other end's full name. */
    struct Connection
    {
        juce::String ownPort;
        juce::String otherPort;
        bool ownPortIsOutput = false;

        bool operator== (const Connection& other) const
        {
            return ownPort == other.ownPort && otherPort == other.otherPort && ownPortIsOutput == other.ownPortIsOutput;
        }
    };

    /** The client name the program's JACK device uses. */
    static juce::String getOwnClientName();

    /** Every connection of the client's ports; nothing when no server answers or the
        client is not on it. */
    static juce::Array<Connection> read (const juce::String& clientName = getOwnClientName());

    /** Makes the client's connections the given ones: the missing ones are made and the
        ones the device made on its own that were not there before are undone. A port
        that is gone on either side is skipped. Nothing when no server answers. */
    static void restore (const juce::Array<Connection>& connections,
                         const juce::String& clientName = getOwnClientName());

    /** False when the server holds more than one client under the program's name (the
        name with a "-01" style suffix): which one is ours cannot be told. */
    static bool isOwnClientUnambiguous (const juce::String& clientName = getOwnClientName());
};
