/*
 * Reads which ports a JACK client is connected to and later brings its connections back to a kept
 * list. Each call that talks to the server builds a Jack, which loads the library and opens a
 * client, and whose destructor closes it. readWith turns the server's port list into Connection
 * values; restore compares such a reading with the wanted list and changes only the difference.
 */
#include "engine/JackConnections.h"

#include <jack/jack.h>

#include <memory>

namespace
{
    /** The few libjack calls needed, looked up at run time. */
    struct Jack
    {
        using ClientOpen = jack_client_t* (*) (const char*, jack_options_t, jack_status_t*, ...);
        using ClientClose = int (*) (jack_client_t*);
        using GetPorts = const char** (*) (jack_client_t*, const char*, const char*, unsigned long);
        using PortByName = jack_port_t* (*) (jack_client_t*, const char*);
        using PortFlags = int (*) (const jack_port_t*);
        using AllConnections = const char** (*) (const jack_client_t*, const jack_port_t*);
        using Connect = int (*) (jack_client_t*, const char*, const char*);
        using Free = void (*) (void*);

        Jack()
        {
            if (! library.open ("libjack.so.0"))
                return;

            clientOpen = (ClientOpen) library.getFunction ("jack_client_open");
            clientClose = (ClientClose) library.getFunction ("jack_client_close");
            getPorts = (GetPorts) library.getFunction ("jack_get_ports");
            portByName = (PortByName) library.getFunction ("jack_port_by_name");
            portFlags = (PortFlags) library.getFunction ("jack_port_flags");
            allConnections = (AllConnections) library.getFunction ("jack_port_get_all_connections");
            connect = (Connect) library.getFunction ("jack_connect");
            disconnect = (Connect) library.getFunction ("jack_disconnect");
            free = (Free) library.getFunction ("jack_free");

            // All or nothing: with one function missing no client is opened, so once isReady is
            // true the pointers can be called without a check.
            if (clientOpen != nullptr && clientClose != nullptr && getPorts != nullptr && portByName != nullptr
                 && portFlags != nullptr && allConnections != nullptr && connect != nullptr
                 && disconnect != nullptr && free != nullptr)
            {
                // JackNoStartServer makes the open fail with null when no server runs, instead of
                // launching one.
                jack_status_t status {};
                client = clientOpen ("Corvane 2 connections", JackNoStartServer, &status);
            }
        }

        ~Jack()
        {
            // The body runs before the members are destroyed, so the library is still loaded for
            // this call.
            if (client != nullptr)
                clientClose (client);
        }

        bool isReady() const noexcept     { return client != nullptr; }

        /** A null-terminated list from libjack as strings; the list is freed. */
        juce::StringArray take (const char** list) const
        {
            juce::StringArray names;

            if (list != nullptr)
            {
                for (auto** p = list; *p != nullptr; ++p)
                    names.add (juce::String::fromUTF8 (*p));

                free (list);
            }

            return names;
        }

        juce::StringArray getAllPorts() const
        {
            // Null patterns and no flags match every port. Callers compare the client name
            // themselves, since a pattern would be taken as a regular expression.
            return take (getPorts (client, nullptr, nullptr, 0));
        }

        juce::DynamicLibrary library;
        ClientOpen clientOpen = nullptr;
        ClientClose clientClose = nullptr;
        GetPorts getPorts = nullptr;
        PortByName portByName = nullptr;
        PortFlags portFlags = nullptr;
        AllConnections allConnections = nullptr;
        Connect connect = nullptr;
        Connect disconnect = nullptr;
        Free free = nullptr;
        jack_client_t* client = nullptr;
    };

    juce::Array<JackConnections::Connection> readWith (const Jack& jack, const juce::String& clientName)
    {
        juce::Array<JackConnections::Connection> connections;
        // With the colon, "Host" matches "Host:out_1" but not "Host-01:out_1".
        const auto prefix = clientName + ":";

        for (auto& name : jack.getAllPorts())
        {
            if (! name.startsWith (prefix))
                continue;

            auto* port = jack.portByName (jack.client, name.toRawUTF8());

            if (port == nullptr)
                continue;

            const bool isOutput = (jack.portFlags (port) & JackPortIsOutput) != 0;

            // "Host:out_1" feeding "system:playback_1" becomes { "out_1", "system:playback_1",
            // true }. A link between two of the client's own ports is seen from both ends and
            // gives two entries.
            for (auto& other : jack.take (jack.allConnections (jack.client, port)))
                connections.addIfNotAlreadyThere ({ name.fromFirstOccurrenceOf (prefix, false, false), other, isOutput });
        }

        return connections;
    }
}

juce::String JackConnections::getOwnClientName()
{
    return JUCE_JACK_CLIENT_NAME;
}

// Judged by port names, so a client counts only if it has a port. For "Host", a port
// "Host-01:in_1" gives false, as only digits follow the dash, while "Host-FX:in_1" is passed over.
// Also false when no server answers.
bool JackConnections::isOwnClientUnambiguous (const juce::String& clientName)
{
    Jack jack;

    if (! jack.isReady())
        return false;

    const auto renamed = clientName + "-";

    for (auto& name : jack.getAllPorts())
    {
        const auto client = name.upToFirstOccurrenceOf (":", false, false);

        if (client.startsWith (renamed) && client.substring (renamed.length()).containsOnly ("0123456789"))
            return false;
    }

    return true;
}

juce::Array<JackConnections::Connection> JackConnections::read (const juce::String& clientName)
{
    Jack jack;
    return jack.isReady() ? readWith (jack, clientName) : juce::Array<Connection>();
}

// An empty list undoes every connection the client has, and read also gives an empty one when no
// server answered.
void JackConnections::restore (const juce::Array<Connection>& connections, const juce::String& clientName)
{
    Jack jack;

    if (! jack.isReady())
        return;

    auto connectOrNot = [&] (const Connection& c, bool shouldConnect)
    {
        const auto own = clientName + ":" + c.ownPort;
        // jack_connect and jack_disconnect take the output port first, so the own port is the
        // source only when it is an output.
        const auto& source = c.ownPortIsOutput ? own : c.otherPort;
        const auto& destination = c.ownPortIsOutput ? c.otherPort : own;

        if (jack.portByName (jack.client, source.toRawUTF8()) == nullptr
             || jack.portByName (jack.client, destination.toRawUTF8()) == nullptr)
            return;

        if (shouldConnect)
            jack.connect (jack.client, source.toRawUTF8(), destination.toRawUTF8());
        else
            jack.disconnect (jack.client, source.toRawUTF8(), destination.toRawUTF8());
    };

    // One reading serves both loops. With A and B wanted and B and C present, C is undone, A is
    // made and B is left alone, so its signal is not interrupted.
    const auto now = readWith (jack, clientName);

    for (auto& c : now)
        if (! connections.contains (c))
            connectOrNot (c, false);

    for (auto& c : connections)
        if (! now.contains (c))
            connectOrNot (c, true);
}
