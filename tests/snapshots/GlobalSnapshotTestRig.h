/*
 * Gives snapshot tests a live project whose state they can store, disturb and recall. Constructing
 * the rig links a user interface to the model, and build() then fills the model with known values;
 * it has to run before aspects() or the chain and plug-in pointers are used. aspects() pairs a
 * filter flag with closures that set one setting, move it off and check it, so a test can loop
 * over flags instead of naming settings. The recording listener stands apart and turns list
 * notifications into text that can be compared in order.
 */
#pragma once

// A whole program model for global snapshots: a data module with its project, the main
// content component (which makes the snapshot list, the view sets and the workspace),
// and a rig of two chains of test gain plug-ins, a stand-alone gain plug-in, audio and
// MIDI routing, tempo and time signature, a second view set and a second controller map.
// Needs a display (run under Xvfb).

#include "app/QvProjectTestRig.h"

#include "app/UiComponent.h"
#include "controllers/ControllerManager.h"
#include "engine/GraphProcessor.h"
#include "engine/Identifiers.h"
#include "engine/MidiFilterEntry.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSet.h"
#include "snapshots/GlobalSnapshotList.h"

namespace juce
{
    // Readable failures for the notification logs.
    inline void PrintTo (const StringArray& strings, std::ostream* os)
    {
        *os << "[" << strings.joinIntoString ("|") << "]";
    }
}

#if CORVANE_HAVE_TEST_PLUGINS

namespace GlobalSnapshotTestRig
{
    using QvProjectTestRig::ProjectTest;
    using QvProjectTestRig::pumpUntil;

    /** Records every notification of the list as "<slot>:<detail>". */
    struct RecordingListener : GlobalSnapshotListener
    {
        // The name is written out during the call, so the log keeps no snapshot pointer that could
        // go stale: adding Show logs "added:Show".
        void globalSnapshotAdded (GlobalSnapshot* s) override     { log.add ("added:" + s->getName()); }
        void globalSnapshotRemoved (GlobalSnapshot* s) override   { log.add ("removed:" + s->getName()); }
        void globalSnapshotsChanged() override                    { log.add ("changed"); }
        void globalSnapshotsCleared() override                    { log.add ("cleared"); }
        void globalSnapshotNameChanged (int index, const juce::String& name) override
        {
            // Slot and new name share one entry, so renaming slot 1 to Verse logs "name:1=Verse".
            log.add ("name:" + juce::String (index) + "=" + name);
        }

        juce::StringArray log;
    };

    // Holds plain pointers to chains and plug-ins and deletes none of them; they are null until
    // build() has set them.
    struct Rig : QvProjectTestRig::Rig
    {
        // The base and the members are complete before this body runs, so the project and the
        // command manager are handed a finished ui.
        Rig()
        {
            project().setUiComponent (&ui);
            commands.setFirstCommandTarget (&ui);
        }

        // This body runs while ui is still alive. Clearing both pointers here keeps the project
        // and the command manager from holding the address of a destroyed component while the
        // members and then the base are torn down.
        ~Rig()
        {
            commands.setFirstCommandTarget (nullptr);
            project().setUiComponent (nullptr);
        }

        // These shortcuts dereference what they are given without a null check, so they are for
        // use only once the objects behind them exist.
        GlobalSnapshotList& list() const        { return *dm->getGlobalSnapshotList(); }
        ChainManager& chains() const            { return core().getChainManager(); }
        PluginWindowManager& windows() const    { return *ui.getPluginWindowManager(); }
        ControllerManager& maps() const         { return *dm->getControllerManagerObject(); }
        GraphProcessor& graph() const           { return core().getGraphProcessor(); }

        // Loads one more instance of the gain plug-in into the chain and names it, which is what
        // orderOf() reads back. Returns null when the load fails, so callers have to check.
        PluginContainer* member (ProcessorChain& chain, const juce::String& name)
        {
            auto* p = loadIntoChain (gainDescription, chain);

            if (p != nullptr)
                p->setName (name, false);

            return p;
        }

        /** Keys [A, B], Pads [C, D], the stand-alone P; input 1 into Keys, Keys out to
            the device and MIDI from Keys into Pads; 133 BPM in 7/8; view set 5 current;
            the second of two controller maps active. */
        void build()
        {
            // A failed ASSERT below returns from build() only, not from the test. Callers
            // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with null
            // pointers.
            openVirtual (2, 2);
            keys = chains().createChain ("Keys");
            pads = chains().createChain ("Pads");
            ASSERT_NE (keys, nullptr);
            ASSERT_NE (pads, nullptr);

            a = member (*keys, "A");
            b = member (*keys, "B");
            c = member (*pads, "C");
            d = member (*pads, "D");
            // Loaded through the data module instead of into a chain, so P has settings and
            // connections of its own that no chain order touches.
            standAlone = dm->loadPlugin (gainDescription, 0, true, nullptr);
            ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr && d != nullptr && standAlone != nullptr);
            standAlone->setName ("P", false);

            // setConnection takes both ids first and then both channels, unlike removeConnection
            // and connected(), which keep each id next to its channel. Id 1 is the audio input, id
            // 2 the output, and channels count from 0.
            ASSERT_TRUE (router().setConnection (1, keys->getId(), 0, 0, false));
            ASSERT_TRUE (router().setConnection (keys->getId(), 2, 0, 0, false));
            ASSERT_TRUE (router().setConnection (keys->getId(), pads->getId(), Router::midiChannel, Router::midiChannel, false));

            graph().setTempoAndTimeSignature (133.0, 7, 8);

            auto* second = windows().addViewSet (true);
            ASSERT_NE (second, nullptr);
            // The id 5 differs from the first set's id 1 and from small indexes, so a mix-up of id
            // and index would show in a test.
            second->setId (5);

            maps().addControllerMap ("Second Map");
            // This takes an index, not an id: the map at index 1 is the one a snapshot records as
            // id 2.
            maps().setActiveMap (1);
        }

        // Joins the member names in processing order without a separator, which stays readable
        // because the names are single letters: "AB" becomes "BA" once B is moved to position 0.
        juce::String orderOf (const ProcessorChain& chain) const
        {
            juce::String order;

            for (int i = 0; i < chain.getNumProcessors(); ++i)
                order << chain.getProcessor (i)->getName();

            return order;
        }

        // Arguments run source, source channel, destination, destination channel; the direction
        // matters.
        bool connected (juce::uint32 source, int sourceChannel, juce::uint32 dest, int destChannel) const
        {
            return router().getConnectionBetween (source, sourceChannel, dest, destChannel) != nullptr;
        }

        // The value is the normalised one, from 0 to 1. The index has to exist in the plug-in,
        // since the result is dereferenced unchecked.
        static float parameter (PluginContainer& p, int index)
        {
            return p.getPlugin()->getParameters()[index]->getValue();
        }

        static void setParameter (PluginContainer& p, int index, float value)
        {
            p.getPlugin()->getParameters()[index]->setValue (value);
        }

        /** One part of the rig that a filter flag covers: set it to its stored value,
            move it off, and tell whether it is at its stored value. */
        struct Aspect
        {
            // The filter flag that, when excluded, should leave this one setting alone.
            juce::Identifier flag;
            // moveOff has to work on a setting that is already off, because tests repeat it after
            // each recall. With the order at "BA", moving B to position 0 again still gives "BA".
            std::function<void()> setStored, moveOff;
            std::function<bool()> isStored;
        };

        // The closures keep this rig and its objects by reference, so the vector must not outlive
        // the rig, and build() must have succeeded first.
        std::vector<Aspect> aspects()
        {
            using F = std::function<void()>;
            using B = std::function<bool()>;
            // The lambdas capture these local references by reference; what they reach later is
            // the object referred to, not this stack frame.
            auto& p = *standAlone;
            auto& zone = p.getMidiProperties().getKeyZone();
            auto& filterList = p.getMidiProperties().getFilterList();
            auto& modifiers = keys->getMidiProperties().getModifiers();

            // An empty setStored means build() already left the stored value in place. The MIDI
            // filter's setStored appends an entry while its check wants exactly one, so it is to
            // be called once, on an empty list; a recall that added to the entries instead of
            // replacing them would fail the check.
            return {
                { IDs::pluginSettings, F ([&p] { setParameter (p, 6, 0.8f); }), F ([&p] { setParameter (p, 6, 0.2f); }),
                  B ([&p] { return std::abs (parameter (p, 6) - 0.8f) < 0.01f; }) },
                { IDs::chainSettings, F ([this] { keys->setManualDelayMs (12.5f); }), F ([this] { keys->setManualDelayMs (3.0f); }),
                  B ([this] { return keys->getManualDelayMs() == 12.5f; }) },
                { IDs::chainOrder, F ([] {}), F ([this] { keys->moveProcessor (0, b); }),
                  B ([this] { return orderOf (*keys) == "AB"; }) },
                { IDs::bypassProcessing, F ([&p] { p.setBypassed (true, false); }), F ([&p] { p.setBypassed (false, false); }),
                  B ([&p] { return p.isBypassed(); }) },
                { IDs::pluginGain, F ([this] { pads->setOutputGain (0.5f, false); }), F ([this] { pads->setOutputGain (1.0f, false); }),
                  B ([this] { return pads->getOutputGain() == 0.5f; }) },
                { IDs::midiMute, F ([&p] { p.setMidiMuted (true, false); }), F ([&p] { p.setMidiMuted (false, false); }),
                  B ([&p] { return p.isMidiMuted(); }) },
                { IDs::audioMute, F ([this] { pads->setAudioMuted (true, false); }), F ([this] { pads->setAudioMuted (false, false); }),
                  B ([this] { return pads->isAudioMuted(); }) },
                { IDs::midiPatch, F ([] {}),
                  F ([this] { router().removeConnection (keys->getId(), Router::midiChannel, pads->getId(), Router::midiChannel); }),
                  B ([this] { return connected (keys->getId(), Router::midiChannel, pads->getId(), Router::midiChannel); }) },
                { IDs::audioPatch, F ([] {}), F ([this] { router().removeConnection (1, 0, keys->getId(), 0); }),
                  B ([this] { return connected (1, 0, keys->getId(), 0); }) },
                { IDs::midiModifers, F ([&modifiers] { modifiers.setTranspose (5, false, false); }),
                  F ([&modifiers] { modifiers.setTranspose (0, false, false); }),
                  B ([&modifiers] { return modifiers.getTranspose() == 5; }) },
                { IDs::midiFilter, F ([&filterList] { filterList.addEntry (MidiFilterEntry (3, 0, 0, 127, 7)); }),
                  F ([&filterList] { filterList.clear(); }),
                  B ([&filterList] { return filterList.getNumEntries() == 1; }) },
                { IDs::midiKeyZone, F ([&zone] { zone.setLowerNote (40, false); }), F ([&zone] { zone.setLowerNote (0, false); }),
                  B ([&zone] { return zone.getLowerNote() == 40; }) },
                { IDs::controllerMap, F ([] {}), F ([this] { maps().setActiveMap (0); }),
                  B ([this] { return maps().getActiveMapIndex() == 1; }) },
                { IDs::workspace, F ([this] { ui.setViewMode (UiComponent::patchViewMode); }),
                  F ([this] { ui.setViewMode (UiComponent::chainsViewMode); }),
                  B ([this] { return ui.getViewMode() == UiComponent::patchViewMode; }) },
                { IDs::viewSet, F ([] {}), F ([this] { windows().recallViewSet (0); }),
                  B ([this] { return windows().getCurrentViewSetId() == 5; }) },
                { IDs::tempoSync, F ([] {}), F ([this] { graph().setTempo (90.0); }),
                  B ([this] { return graph().getTempo() == 133.0; }) },
            };
        }

        // Declared before ui, which takes its address, and so destroyed after it.
        juce::ApplicationCommandManager commands;
        UiComponent ui { dm, &commands };
        juce::PluginDescription gainDescription { describe ("VST3", TestPluginPaths::gainVst3) };

        ProcessorChain* keys = nullptr;
        ProcessorChain* pads = nullptr;
        PluginContainer* a = nullptr;
        PluginContainer* b = nullptr;
        PluginContainer* c = nullptr;
        PluginContainer* d = nullptr;
        PluginContainer* standAlone = nullptr;
    };
}

#endif
