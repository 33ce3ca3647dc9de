#pragma once

// A data module on loopback MIDI ports for the MIDI cue pages: the inputs "Keys" (10)
// and "Pads" (11), the output "Synth Out" (64) on the port "Synth", a disabled output
// (65), answers for the pages' menus, and a listener at the far end of "Synth" that
// hears what the output sends.

#include "pluginwindows/EditorPanelRig.h"

#include "common/TestWait.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDevice.h"
#include "engine/MidiOutputDevice.h"
#include "engine/MidiPortLayer.h"
#include "ui/RoutingMenus.h"
#include "views/BarTestHelpers.h"

#include <mutex>

namespace MidiCuePagesRig
{
    using namespace EditorPanelRig;

    constexpr juce::uint32 keysId = 10, padsId = 11, synthOutId = 64, spareOutId = 65;

    inline juce::String hexOf (const juce::MidiMessage& m)
    {
        return juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 1);
    }

    /** Plays the instrument at the far end of an output port: keeps what arrives as text. */
    struct PortListener : juce::MidiInputCallback
    {
        PortListener (MidiPortLayer& layer, const juce::String& name)
        {
            port = layer.openInput (layer.getInputNames().indexOf (name), *this);
            port->start();
        }

        ~PortListener() override    { port.reset(); }

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            const std::lock_guard<std::mutex> g (mutex);
            received.add (hexOf (m));
        }

        juce::StringArray get() const   { const std::lock_guard<std::mutex> g (mutex); return received; }

        mutable std::mutex mutex;
        juce::StringArray received;
        std::unique_ptr<MidiPortLayer::InputPort> port;
    };

    struct MidiCueRig : PanelRig
    {
        MidiCueRig()
        {
            ports.addPort ("Keys");
            ports.addPort ("Pads");
            ports.addPort ("Synth");
            MidiPortLayer::install (&ports);

            auto& handler = core().getMidiHandler();
            handler.removeAllInputDevices();
            handler.removeAllOutputDevices();
            handler.addInputDevice (0, (int) keysId, "Keys", true);
            handler.addInputDevice (1, (int) padsId, "Pads", true);
            handler.addOutputDevice (2, (int) synthOutId, "Synth Out", true);
            handler.addOutputDevice (-1, (int) spareOutId, "Spare", false);
            deliver();
        }

        ~MidiCueRig()
        {
            core().getMidiHandler().removeAllInputDevices();
            core().getMidiHandler().removeAllOutputDevices();
            MidiPortLayer::install (nullptr);
        }

        /** A message played on the input port, as a device would send it. */
        void play (const juce::String& port, const juce::MidiMessage& m)
        {
            ports.inject (port, m);
            ASSERT_TRUE (ports.waitUntilDelivered (5000));
        }

        LoopbackMidiPortLayer ports;
    };

    template <typename Type>
    Type& part (juce::Component& page, const juce::String& name)
    {
        auto* found = BarTestHelpers::findNamed<Type> (page, name);

        if (found == nullptr)
            throw std::runtime_error (("no " + name).toStdString());

        return *found;
    }

    /** A click is delivered as a message: this one is handled before returning. */
    inline void click (juce::Button& button)
    {
        button.triggerClick();
        PanelRig::deliver();
    }

    /** The section headers of a menu, in order. */
    inline juce::StringArray headersOf (const juce::PopupMenu& menu)
    {
        juce::StringArray headers;

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().isSectionHeader)
                headers.add (it.getItem().text);

        return headers;
    }

    using MidiCuePageTest = SettingsFolderTest;
}
