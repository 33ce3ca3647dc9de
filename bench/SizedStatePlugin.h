/*
 * Carries a requested byte count from a plug-in description to a live instance and back again.
 * Instance::describe writes the count into the file identifier, Format::createPluginInstance
 * parses it out and hands a new instance to the callback, and that instance describes itself with
 * its real size. The state block is filled once, at construction; afterwards only an edit counter
 * changes. Each state request copies the whole block and lays the counter over its first bytes,
 * and restoring a state reads just those bytes back.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** An in-process plug-in format with one type, "Sized State": stereo audio passes, and
    its state is as many bytes as it was made with (the description's file names them:
    "sized-state:<bytes>"), copied out at each request as a plug-in that keeps its state
    in memory does. For the benches of what a
    show's size costs its backups, saves and opens.
*/
namespace SizedStatePlugin
{
    class Instance  : public juce::AudioPluginInstance
    {
    public:
        /* The 16-byte floor leaves room for the eight-byte counter that getStateInformation writes
           at the front. A request for 4 bytes, or for 0, gives a 16-byte state, and the instance
           then describes itself as "sized-state:16". */
        explicit Instance (size_t numBytes)
            : juce::AudioPluginInstance (BusesProperties().withInput  ("In",  juce::AudioChannelSet::stereo())
                                                          .withOutput ("Out", juce::AudioChannelSet::stereo())),
              state (juce::jmax ((size_t) 16, numBytes))
        {
            auto* bytes = static_cast<juce::uint8*> (state.getData());

            /* The fill depends on the index alone, so two instances of one size hold equal blocks:
               bytes 0, 1 and 2 are 7, 138 and 13 (2 * 131 + 7 = 269, less 256). The pattern
               repeats every 256 bytes. */
            for (size_t i = 0; i < state.getSize(); ++i)
                bytes[i] = (juce::uint8) ((i * 131 + 7) & 0xff);
        }

        void fillInPluginDescription (juce::PluginDescription& d) const override   { d = describe (state.getSize()); }
        const juce::String getName() const override                 { return "Sized State"; }
        void prepareToPlay (double, int) override                   {}
        void releaseResources() override                            {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override                { return 0.0; }
        bool acceptsMidi() const override                           { return false; }
        bool producesMidi() const override                          { return false; }
        juce::AudioProcessorEditor* createEditor() override         { return nullptr; }
        bool hasEditor() const override                             { return false; }
        int getNumPrograms() override                               { return 1; }
        int getCurrentProgram() override                            { return 0; }
        void setCurrentProgram (int) override                       {}
        const juce::String getProgramName (int) override            { return {}; }
        void changeProgramName (int, const juce::String&) override  {}

        void getStateInformation (juce::MemoryBlock& dest) override
        {
            /* The assignment sizes dest and copies every byte, which is the cost that grows with
               the state. The counter must be written after it, or the copy would overwrite it. */
            dest = state;
            std::memcpy (dest.getData(), &edits, sizeof (edits));
        }

        /* Takes back the counter alone. The rest of the data is not compared or kept, and the
           block's size stays as constructed whatever size comes in; data shorter than eight bytes
           leaves the counter as it was. */
        void setStateInformation (const void* data, int size) override
        {
            if (size >= (int) sizeof (edits))
                std::memcpy (&edits, data, sizeof (edits));
        }

        /** A change of the state's own bytes, as an edit inside the plug-in makes. */
        void edit() noexcept                                        { ++edits; }

        static juce::PluginDescription describe (size_t numBytes)
        {
            juce::PluginDescription d;
            d.name = d.descriptiveName = "Sized State";
            d.pluginFormatName = formatName;
            d.category = "Effect";
            d.manufacturerName = "Corvane Bench";
            d.version = "1.0";
            /* The size travels only here: uniqueId is the same for every size, so this string is
               what tells two descriptions apart. */
            d.fileOrIdentifier = "sized-state:" + juce::String ((juce::int64) numBytes);
            d.uniqueId = d.deprecatedUid = 0x5a5e5a5e;
            d.numInputChannels = d.numOutputChannels = 2;
            return d;
        }

        /* Shared by describe() and Format::getName(), so that a description's format name matches
           the format that can create it. */
        static constexpr const char* formatName = "BenchState";

    private:
        juce::MemoryBlock state;
        juce::int64 edits = 0;
    };

    class Format  : public juce::AudioPluginFormat
    {
    public:
        juce::String getName() const override                       { return Instance::formatName; }
        void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
        bool fileMightContainThisPluginType (const juce::String& f) override   { return f.startsWith ("sized-state:"); }
        juce::String getNameOfPluginFromIdentifier (const juce::String&) override   { return "Sized State"; }
        bool pluginNeedsRescanning (const juce::PluginDescription&) override   { return false; }
        bool doesPluginStillExist (const juce::PluginDescription&) override    { return true; }
        bool canScanForPlugins() const override                     { return false; }
        bool isTrivialToScan() const override                       { return true; }
        juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override   { return {}; }
        juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
        bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override   { return false; }

        void createPluginInstance (const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
        {
            /* Takes the digits after the first colon: "sized-state:1048576" gives 1048576. With no
               colon or no digits the value is 0, which the constructor raises to 16. */
            const auto bytes = (size_t) d.fileOrIdentifier.fromFirstOccurrenceOf (":", false, false).getLargeIntValue();
            /* Runs before this method returns, on the caller's thread, with an empty error string;
               ownership of the instance passes to the callback. */
            callback (std::make_unique<Instance> (bytes), {});
        }
    };
}
