/*
 * Lets a test process drive and observe the running program over a local socket. The server thread
 * creates a Connection for each client; its messages arrive on the message thread and go through
 * handleCommand to answerAtOnce, and the reply travels back over the same connection. Impl also
 * owns the loopback MIDI ports and the recording tap. Since several threads meet in it, the
 * connections and the sent MIDI messages each have a mutex, while the recording is handed over
 * through an atomic frame count.
 */
#include "app/TestHook.h"

#include "app/ApplicationWindow.h"
#include "app/Corvane2Application.h"
#include "app/DataModule.h"
#include "app/QvProject.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/GraphProcessor.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/VirtualAudioDeviceType.h"
#include "plugins/PluginManager.h"
#include "snapshots/GlobalSnapshot.h"
#include "snapshots/GlobalSnapshotList.h"

#include <atomic>
#include <mutex>

namespace
{
    // Fixes the size of the buffer startCapture allocates; a longer recording is cut off, not
    // wrapped round.
    constexpr int maxCaptureSeconds = 30;
    constexpr int parametersShown = 8;

    // Gives the bytes as pairs of digits with spaces between: a note-on for note 60 at velocity
    // 127 on channel 1 reads "90 3c 7f".
    juce::String hexOf (const juce::MidiMessage& message)
    {
        return juce::String::toHexString (message.getRawData(), message.getRawDataSize());
    }

    // Describes one cue and, by recursion, its sub-cues. Only a group gets a "cues" entry, which
    // is empty when it has none. The returned var holds the reference-counted object, so nothing
    // has to be deleted.
    juce::var cueState (Cue& cue)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("number", cue.getNumber());
        o->setProperty ("name", cue.getDisplayName());
        o->setProperty ("type", cue.getTypeId());
        o->setProperty ("active", cue.isActive());
        o->setProperty ("started", cue.isStarted());
        o->setProperty ("running", cue.isRunning());
        o->setProperty ("actionDone", cue.isActionDone());
        o->setProperty ("current", cue.isCurrentCue());
        o->setProperty ("next", cue.isNextCue());

        if (cue.isGroup())
        {
            juce::Array<juce::var> children;

            if (auto* group = dynamic_cast<CueGroup*> (&cue))
                for (int i = 0; i < group->getNumSubCues(); ++i)
                    children.add (cueState (*group->getSubCue (i)));

            o->setProperty ("cues", children);
        }

        return juce::var (o);
    }

    // Serves chains and plug-ins alike. Only a PluginContainer gets "parameters": the normalised
    // values of its first eight parameters at most, or an empty array while it holds no plug-in
    // instance.
    juce::var processorState (QvProcessorBase& p)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("id", (juce::int64) p.getId());
        o->setProperty ("name", p.getName());
        o->setProperty ("inputGain", p.getInputGain());
        o->setProperty ("outputGain", p.getOutputGain());

        if (auto* plugin = dynamic_cast<PluginContainer*> (&p))
        {
            juce::Array<juce::var> values;

            if (auto* instance = plugin->getPlugin())
            {
                const auto& parameters = instance->getParameters();

                for (int i = 0; i < juce::jmin (parametersShown, parameters.size()); ++i)
                    values.add (parameters[i]->getValue());
            }

            o->setProperty ("parameters", values);
        }

        return juce::var (o);
    }

    // Collects matches depth first, a parent before its children, and goes on below a match, so an
    // outer and an inner component of the same name are both found. Hidden children are included;
    // the caller sorts them out.
    void findComponents (juce::Component& parent, const juce::String& id, juce::Array<juce::Component*>& found)
    {
        if (parent.getComponentID() == id || parent.getName() == id)
            found.add (&parent);

        for (auto* child : parent.getChildren())
            findComponents (*child, id, found);
    }
}

//==============================================================================
struct TestHook::Impl  : private juce::InterprocessConnectionServer,
                         private juce::MidiInputCallback,
                         private VirtualAudioDeviceType::Device::Tap
{
    explicit Impl (TestHook& o) : owner (o) {}

    // The server stops before the connections go, or its thread could add one to an array being
    // emptied. The tap is taken off only if the recorded device is still the current one, as the
    // stored pointer may otherwise refer to a deleted device. The port layer is uninstalled while
    // the ports member still exists.
    ~Impl() override
    {
        stop();
        connections.clear();
        sentMessages.reset();

        if (tappedDevice != nullptr && currentVirtualDevice() == tappedDevice)
            tappedDevice->setTap (nullptr);

        MidiPortLayer::install (nullptr);
    }

    // Index 1 in these name lists is sendPortName, the input opened below. False means that the
    // socket could not be opened, for example because another process holds the port; the
    // constructor then drops the whole Impl, whose destructor undoes the installation.
    bool start (int port)
    {
        ports.setInputNames ({ triggerPortName, sendPortName });
        ports.setOutputNames ({ triggerPortName, sendPortName });
        MidiPortLayer::install (&ports);

        // The hook hears what the program sends out of "Loopback B".
        sentMessages = ports.openInput (1, *this);

        if (sentMessages != nullptr)
            sentMessages->start();

        return beginWaitingForSocket (port, "127.0.0.1");
    }

    //==============================================================================
    struct Connection  : juce::InterprocessConnection
    {
        // True asks for callbacks on the message thread, which the commands need because they
        // touch components and the model.
        explicit Connection (TestHook& h) : juce::InterprocessConnection (true), hook (h) {}
        // Disconnects here, while the overridden callbacks still exist; the base class destructor
        // would be too late.
        ~Connection() override                      { disconnect(); }

        void connectionMade() override {}
        void connectionLost() override {}

        void messageReceived (const juce::MemoryBlock& message) override
        {
            // A "state" reply may come later than this call, so the callback holds the connection
            // weakly and drops the reply if it has gone.
            hook.handleCommand (message.toString(), [self = juce::WeakReference<Connection> (this)] (const juce::String& reply)
            {
                if (self != nullptr)
                    self->sendMessage (juce::MemoryBlock (reply.toRawUTF8(), reply.getNumBytesAsUTF8()));
            });
        }

        TestHook& hook;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Connection)
    };

    juce::InterprocessConnection* createConnectionObject() override
    {
        // the server thread asks; the connections live until the hook goes
        const std::lock_guard<std::mutex> lock (connectionsMutex);
        // The array owns the connection; the server is only lent the pointer.
        return connections.add (new Connection (owner));
    }

    //==============================================================================
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> lock (sentMutex);
        sent.add (hexOf (message));
    }

    // Returns a copy and leaves the list as it is, so a later "state" reply repeats the earlier
    // messages before the new ones.
    juce::StringArray takeSent()
    {
        const std::lock_guard<std::mutex> lock (sentMutex);
        return sent;
    }

    //==============================================================================
    void fillInputs (float* const*, int, int) override {}

    // Appends one block to the recording. With 1,440,000 frames of room and 1,439,800 taken, a
    // block of 512 yields 200 frames; after that count is 0 and blocks are dropped. Buffer
    // channels beyond numOutputs keep the silence startCapture wrote.
    void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
    {
        const auto start = capturedFrames.load();
        const auto count = juce::jmin (numSamples, capture.getNumSamples() - start);

        if (count <= 0)
            return;

        for (int c = 0; c < juce::jmin (numOutputs, capture.getNumChannels()); ++c)
            capture.copyFrom (c, start, outputs[c], count);

        // Stored after the copy, so whoever reads the count finds that many frames complete.
        capturedFrames.store (start + count);
    }

    // Walks from the main window to the device and gives null as soon as a link is missing, or
    // when the current device is of another type.
    static VirtualAudioDeviceType::Device* currentVirtualDevice()
    {
        auto* window = Corvane2Application::getMainWindow();
        auto* dm = window != nullptr ? window->getDataModule() : nullptr;
        auto* core = dm != nullptr ? dm->getAudioCore() : nullptr;
        return core != nullptr ? dynamic_cast<VirtualAudioDeviceType::Device*> (core->getCurrentAudioDevice()) : nullptr;
    }

    juce::String startCapture()
    {
        auto* device = currentVirtualDevice();

        if (device == nullptr)
            return "error: no Virtual device";

        // The tap comes off before the buffer is resized, as outputsRendered writes into it, and
        // goes back on only once the buffer, the count and tappedDevice are set. A second start
        // discards the recording before it. At 48 kHz the buffer holds 48000 * 30 = 1,440,000
        // frames per channel.
        device->setTap (nullptr);
        captureRate = device->getCurrentSampleRate();
        capture.setSize (juce::jmax (1, device->getActiveOutputChannels().countNumberOfSetBits()),
                         (int) captureRate * maxCaptureSeconds);
        capture.clear();
        capturedFrames.store (0);
        tappedDevice = device;
        device->setTap (this);
        return "ok";
    }

    juce::String stopCapture (const juce::File& file)
    {
        if (tappedDevice == nullptr)
            return "error: no capture";

        // A device that has been replaced is not touched, since it may be deleted; what was
        // recorded from it is still written.
        if (currentVirtualDevice() == tappedDevice)
            tappedDevice->setTap (nullptr);

        tappedDevice = nullptr;
        const auto frames = capturedFrames.load();
        const auto channels = capture.getNumChannels();
        juce::HeapBlock<float> interleaved ((size_t) frames * (size_t) channels);

        // Frame after frame, one float per channel: in stereo, channel 1 of frame 2 lands at 2 * 2
        // + 1 = 5.
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[(size_t) i * (size_t) channels + (size_t) c] = capture.getSample (c, i);

        // An output stream on an existing file writes after the old content, so that goes first.
        file.deleteFile();
        juce::FileOutputStream out (file);

        auto written = out.openedOk() && out.write (interleaved.get(), (size_t) frames * (size_t) channels * sizeof (float));

        if (written)
        {
            out.flush();   // the last bytes too: a write that fails there is no capture
            written = out.getStatus().wasOk();
        }

        // Says why (a full disk, a folder gone): a failed show test names its cause.
        if (! written)
            return "error: cannot write " + file.getFullPathName() + ": "
                   + (out.getStatus().failed() ? out.getStatus().getErrorMessage() : juce::String ("the write failed"));

        auto* o = new juce::DynamicObject();
        o->setProperty ("channels", channels);
        o->setProperty ("frames", frames);
        o->setProperty ("sampleRate", captureRate);
        return juce::JSON::toString (juce::var (o), true);
    }

    //==============================================================================
    TestHook& owner;
    LoopbackMidiPortLayer ports;
    std::unique_ptr<MidiPortLayer::InputPort> sentMessages;

    std::mutex sentMutex;
    juce::StringArray sent;

    std::mutex connectionsMutex;
    juce::OwnedArray<Connection> connections;

    // Set from the start of a recording to its stop. Compare it with currentVirtualDevice before
    // using it, as nothing tells the hook that a device has gone.
    VirtualAudioDeviceType::Device* tappedDevice = nullptr;
    juce::AudioBuffer<float> capture;
    std::atomic<int> capturedFrames { 0 };
    double captureRate = 0.0;
};

//==============================================================================
std::unique_ptr<TestHook> TestHook::createFromEnvironment()
{
    const auto text = juce::SystemStats::getEnvironmentVariable (portVariable, {}).trim();
    const auto port = text.getIntValue();

    // getIntValue stops at the first character that is no digit and would read "80a" as 80, hence
    // the test for digits; "70000" fails on the range.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || port < 1 || port > 65535)
        return {};

    // The constructor is private, which rules out make_unique. It clears impl on failure, and the
    // caller then gets no hook at all.
    std::unique_ptr<TestHook> hook (new TestHook (port));
    return hook->impl != nullptr ? std::move (hook) : nullptr;
}

TestHook::TestHook (int port)
    : impl (std::make_unique<Impl> (*this))
{
    if (! impl->start (port))
    {
        std::fprintf (stderr, "test hook: cannot listen on port %d\n", port);
        impl.reset();
    }
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
TestHook::~TestHook() = default;

// Takes the reply at once and holds a successful "state" back until the project's check is done,
// then adds "projectChanged"; the other values thus date from before the check. Without a project
// the state goes out at once and lacks that property. The callback captures copies and not the
// hook.
void TestHook::handleCommand (const juce::String& command, std::function<void (const juce::String&)> answer)
{
    auto reply = answerAtOnce (command);
    auto* window = Corvane2Application::getMainWindow();
    auto* dm = window != nullptr ? window->getDataModule() : nullptr;
    auto* project = dm != nullptr ? dm->getProject() : nullptr;

    if (command.trim() != "state" || project == nullptr || reply.startsWith ("error"))
    {
        answer (reply);
        return;
    }

    project->checkForChanges ([reply, answer] (bool changed)
    {
        auto state = juce::JSON::parse (reply);

        if (auto* o = state.getDynamicObject())
            o->setProperty ("projectChanged", changed);

        answer (juce::JSON::toString (state, true));
    });
}

// Tries the verbs in turn; one with too few words falls through to "unknown command". The text
// behind the verb is also kept whole in rest, so file paths and component names may contain
// spaces.
juce::String TestHook::answerAtOnce (const juce::String& command)
{
    auto words = juce::StringArray::fromTokens (command.trim(), " ", "");
    words.removeEmptyStrings();
    const auto verb = words[0];
    const auto rest = command.trim().fromFirstOccurrenceOf (" ", false, false).trim();

    auto* window = Corvane2Application::getMainWindow();
    auto* dm = window != nullptr ? window->getDataModule() : nullptr;

    if (verb == "ping")
        return "ok";

    if (verb == "midi" && words.size() >= 3)
    {
        // Words are split at spaces, so the port is written with underscores: "midi Loopback_A 90
        // 3c 7f" puts three bytes into "Loopback A".
        const auto portName = words[1].replace ("_", " ");
        juce::MemoryBlock bytes;
        bytes.loadFromHexString (words.joinIntoString (" ", 2));

        if (bytes.getSize() == 0)
            return "error: no bytes";

        impl->ports.inject (portName, juce::MidiMessage (bytes.getData(), (int) bytes.getSize()));
        return "ok";
    }

    if (verb == "capture-start")
        return impl->startCapture();

    if (verb == "capture-stop" && rest.isNotEmpty())
        return impl->stopCapture (juce::File (rest));

    if (verb == "command" && words.size() == 2)
    {
        auto* commands = Corvane2Application::getCommandManager();
        // "0x1001" and "4097" name the same command.
        const auto id = words[1].startsWithIgnoreCase ("0x") ? words[1].substring (2).getHexValue32()
                                                              : words[1].getIntValue();
        // "ok" means that a target took the command, which UiComponent::perform also reports for
        // one the project refuses.
        return commands != nullptr && commands->invokeDirectly (id, false) ? "ok" : "error: not invoked";
    }

    if (verb == "resize" && words.size() == 3 && window != nullptr)
    {
        // where a user's drag of the window's edge would leave it
        window->setBoundsConstrained (window->getBounds().withSize (words[1].getIntValue(), words[2].getIntValue()));
        return window->getBounds().toString();
    }

    if (verb == "bounds" && rest.isNotEmpty())
    {
        // the one a click on its centre reaches, whatever covers the others
        auto& desktop = juce::Desktop::getInstance();
        juce::Array<juce::Component*> found;

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* top = desktop.getComponent (i))
                if (top->isShowing())
                    findComponents (*top, rest, found);

        for (auto* c : found)
        {
            // A button at 100, 200 of size 40 by 20 is probed at 120, 210; what lies on top there
            // must be the match itself or something inside it.
            const auto bounds = c->getScreenBounds();
            auto* hit = desktop.findComponentAt (bounds.getCentre());

            if (c->isShowing() && (hit == c || c->isParentOf (hit)))
                return bounds.toString();
        }

        return "error: not found";
    }

    if (verb == "state")
    {
        if (dm == nullptr)
            return "error: no model";

        // The data module was reached through the window, so window cannot be null from here on.
        auto* state = new juce::DynamicObject();
        auto& core = *dm->getAudioCore();
        auto& player = core.getGraphProcessor();
        state->setProperty ("tempo", player.getTempo());
        state->setProperty ("mainWindow", window->getBounds().toString());
        state->setProperty ("fullScreen", window->isKioskMode());
        // where the recording stood when the rest was read: places what the state says
        // in the recorded sound
        state->setProperty ("capturedFrames", impl->capturedFrames.load());

        if (auto* project = dm->getProject())
        {
            state->setProperty ("projectAskingToClose", project->isAskingToClose());
        }

        state->setProperty ("timeSignature", juce::String (player.getTimeSigNumerator()) + "/"
                                                 + juce::String (player.getTimeSigDenominator()));

        if (auto* device = core.getCurrentAudioDevice())
            state->setProperty ("device", device->getTypeName() + ": " + device->getName());

        if (auto* cues = dm->getCueListManager())
        {
            juce::Array<juce::var> lists;

            for (int i = 0; i < cues->getNumCueLists(); ++i)
            {
                auto* list = cues->getCueList (i);
                // A cue list is described like a cue, with its tree; then "number" is replaced by
                // the list's own number. "nextCue" and "currentCue" are empty strings where there
                // is none.
                auto entry = cueState (*list);

                if (auto* o = entry.getDynamicObject())
                {
                    o->setProperty ("number", list->getListNumber());
                    o->setProperty ("armed", list->isArmed());
                    o->setProperty ("runningCues", list->getNumRunningCues());
                    o->setProperty ("nextCue", list->getNextCue() != nullptr ? list->getNextCue()->getNumber() : juce::String());
                    o->setProperty ("currentCue", list->getCurrentCue() != nullptr ? list->getCurrentCue()->getNumber() : juce::String());
                }

                lists.add (entry);
            }

            state->setProperty ("cueLists", lists);
        }

        // One flat array: first the chains, each with its "members", then the plugin manager's
        // plug-ins, which carry no "members".
        juce::Array<juce::var> processors;
        auto& chains = core.getChainManager();

        for (int i = 0; i < chains.getNumChains(); ++i)
        {
            auto* chain = chains.getChain (i);
            auto entry = processorState (*chain);
            juce::Array<juce::var> members;

            for (int m = 0; m < chain->getNumProcessors(); ++m)
                members.add (processorState (*chain->getProcessor (m)));

            if (auto* o = entry.getDynamicObject())
                o->setProperty ("members", members);

            processors.add (entry);
        }

        auto& plugins = *dm->getPluginManager();

        for (int i = 0; i < plugins.getNumPlugins(); ++i)
            if (auto* p = plugins.getPlugin (i))
                processors.add (processorState (*p));

        state->setProperty ("processors", processors);

        // Without a snapshot list this stays empty, so the property is present either way, unlike
        // "cueLists", which is left out without its manager.
        juce::Array<juce::var> snapshots;

        if (auto* list = dm->getGlobalSnapshotList())
            for (int i = 0; i < list->getNumSnapshots(); ++i)
                if (auto* snapshot = list->getSnapshot (i))
                    snapshots.add (snapshot->getName());

        state->setProperty ("globalSnapshots", snapshots);

        juce::Array<juce::var> sent;

        for (auto& m : impl->takeSent())
            sent.add (m);

        state->setProperty ("midiSent", sent);
        return juce::JSON::toString (juce::var (state), true);
    }

    return "error: unknown command";
}
