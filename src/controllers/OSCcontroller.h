#pragma once

#include <juce_osc/juce_osc.h>

#include "controllers/QvController.h"
#include "snapshots/GlobalSnapshotList.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

class OSCcontroller;

/** A control of an OSC controller, bound to one plain OSC address ("/Corvane" when
    new). A message whose address pattern matches it moves it; its feedback goes out
    as one float to the same address. The stored address never holds wildcards.
    Message thread; sendValue() from any thread.
*/
class OSCcontrol  : public QvControl
{
public:
    static constexpr const char* defaultAddress = "/Corvane";

    explicit OSCcontrol (OSCcontroller& owner);
    ~OSCcontrol() override;

    void sendValue (float value) override;
    /** The base keys, then "OSCAddressPatern". */
    void saveToTree (juce::ValueTree& element) override;
    /** An address that is no valid pattern becomes "/error"; one with wildcards loses
        them, as setAddress() does. */
    void loadFromTree (const juce::ValueTree& element) override;

    const juce::String& getAddress() const noexcept     { return address; }

    /** Drops trailing "/" and every wildcard, puts "/" in front when missing; text that
        still is no valid address gives "/Corvane". Sends no change message. */
    void setAddress (const juce::String& text);

    /** Takes a plain incoming address (renaming the control after its last part when
        "renameOSCLearn" is on) and stops learning; a pattern with wildcards teaches
        nothing and learning goes on. Sends a change message either way. */
    void learnAddress (const juce::OSCAddressPattern& incoming);

    /** OSC pattern matching of the incoming pattern against this control's address. */
    bool matches (const juce::OSCAddressPattern& incoming) const;

    /** Whether the text is a plain OSC address with no empty part: what a control may
        store. */
    static bool isPlainAddress (const juce::String& text);

    /** Feedback that arrived on another thread, waiting for the message thread. */
    void setPendingFeedback (float value) noexcept;
    bool takePendingFeedback (float& value) noexcept;

private:
    void storeAddress (const juce::String& text, const char* fallback);

    juce::String address;
    std::optional<juce::OSCAddress> oscAddress;
    std::atomic<float> pendingValue { 0.0f };
    std::atomic<bool> feedbackPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSCcontrol)
};

//==============================================================================
/** The hardware controller for Open Sound Control over UDP: tablet apps, control
    surfaces and other programs. It receives on one UDP port and sends to one host and
    port. Besides its controls it understands the program's own addresses: any address
    holding "/GlobalSnapshots/Recall" recalls a global snapshot (by index or name), any
    holding "/Cue/Recall" fires a cue, and "/Command/<category>/<command>" invokes
    application commands. It sends its controls' feedback and, while the sender is
    connected, the names of the global snapshots as
    "/Corvane/GlobalSnapshots/Name/<index>".

    The receiver listens on one local interface only, the loopback one unless the
    controller is told otherwise, and may accept only a list of sender addresses.
    Its thread ("Juce OSC server") only reads, filters and decodes datagrams into a
    bounded backlog; everything else runs on the message thread, which takes the
    backlog in slices so that a flood of datagrams never freezes the program. All
    sending is done on the message thread: feedback from another thread waits in its
    control (the newest value wins) for the next tick.
*/
class OSCcontroller  : public QvController,
                       public GlobalSnapshotListener,
                       private juce::AsyncUpdater,
                       private juce::Timer
{
public:
    static constexpr const char* typeName = "OSC Controller";
    static constexpr const char* receiverThreadName = "Juce OSC server";
    static constexpr const char* defaultListenAddress = "127.0.0.1";
    static constexpr const char* snapshotNamePrefix = "/Corvane/GlobalSnapshots/Name/";

    /** Messages and bundles waiting for the message thread at most; datagrams beyond
        are dropped. */
    static constexpr int maxBacklogMessages = 4096;
    /** Messages handled in one turn of the message thread. */
    static constexpr int messagesPerSlice = 256;

    /** Not connected. Commands are those of the given manager, or the application's. */
    explicit OSCcontroller (ControllerManager& manager, juce::ApplicationCommandManager* commands = nullptr);
    ~OSCcontroller() override;

    juce::String getTypeName() const override           { return typeName; }
    juce::String getShortTypeName() const override      { return "OSC"; }
    QvControl* createControl (int style) override;
    std::unique_ptr<juce::Component> createInputEditor() override;
    std::unique_ptr<juce::Component> createSettingsComponent() override;
    void sendControlValue (QvControl& control, float value) override;

    /** The base keys, then "OSCInPort" and "OSCOutPort" (each only once set),
        "OSChostIp", "OSCListenAddress" and "OSCAllowedSenders". */
    void saveToTree (juce::ValueTree& element) override;
    /** Reads the keys (a port outside 1 to 65535 or a malformed address is not
        taken) and connects both sides. */
    void loadFromTree (const juce::ValueTree& element) override;

    //==============================================================================
    /** Closes the receiver and binds a new socket to the listen address and input
        port; a port outside 1 to 65535 is never bound. Returns receiver connected. */
    bool connectReceiver();
    /** Makes a new sending socket towards host and output port; without a host or
        with a port outside 1 to 65535 the sender stays unconnected. */
    bool connectSender();
    void reconnect();
    void disconnectReceiver();

    bool isReceiverConnected() const noexcept           { return receiverConnected; }
    /** Why the receiver does not listen, for the settings; empty while it does. */
    const juce::String& getReceiverProblem() const noexcept { return receiverProblem; }
    bool isSenderConnected() const noexcept             { return senderConnected; }

    /** Each stores a changed value and reconnects its own side only. A port outside
        1 to 65535 and a listen address that is not an IPv4 address are refused
        (false, nothing changes). */
    bool setInPort (int port);
    bool setOutPort (int port);
    void setHostIp (const juce::String& host);
    bool setListenAddress (const juce::String& address);
    /** Sender addresses (IPv4) the receiver accepts; empty accepts any. */
    bool setAllowedSenders (const juce::StringArray& addresses);

    int getInPort() const noexcept                      { return inPort; }
    int getOutPort() const noexcept                     { return outPort; }
    const juce::String& getHostIp() const noexcept      { return hostIp; }
    const juce::String& getListenAddress() const noexcept { return listenAddress; }
    const juce::StringArray& getAllowedSenders() const noexcept { return allowedSenders; }

    static bool isValidPort (int port) noexcept         { return port >= 1 && port <= 65535; }
    static bool isIPv4Address (const juce::String& text);
    /** Splits a list of addresses at commas and spaces; false when any is no IPv4
        address. */
    static bool parseAddressList (const juce::String& text, juce::StringArray& result);

    //==============================================================================
    void oscMessageReceived (const juce::OSCMessage& message);
    void oscBundleReceived (const juce::OSCBundle& bundle);
    void handleProgramMessage (const juce::OSCMessage& message);

    /** A control's value from a message: one float, int32 or string argument (its
        leading integer); 0 for anything else. */
    static float valueOf (const juce::OSCMessage& message);

    /** "/Command/" + category + "/" + short name, spaces (and "/" in names) removed. */
    const juce::StringArray& getCommandAddresses() const noexcept  { return commandAddresses; }

    void globalSnapshotAdded (GlobalSnapshot*) override     {}
    void globalSnapshotRemoved (GlobalSnapshot*) override   {}
    void globalSnapshotsChanged() override                  {}
    void globalSnapshotsCleared() override                  {}
    void globalSnapshotNameChanged (int index, const juce::String& name) override;

    //==============================================================================
    /** Takes one datagram as the receiver thread does (filter, decode, queue); false
        when it was dropped. Any thread. */
    bool acceptDatagram (const void* data, size_t numBytes);
    /** Handles one slice of the backlog; true while more is waiting. Message thread. */
    bool handleBacklogSlice();

    int getNumDropped() const noexcept                  { return numDropped.load(); }
    int getNumQueuedMessages() const;
    /** The most messages that were ever waiting at once. */
    int getPeakBacklog() const noexcept                 { return peakBacklog.load(); }

private:
    class Receiver;

    void handleAsyncUpdate() override;
    void timerCallback() override;
    void buildCommandAddresses();
    void invokeCommands (const juce::OSCAddressPattern& pattern);
    void sendNow (OSCcontrol& control, float value);
    void clearBacklog();

    juce::ApplicationCommandManager* commandManager;
    juce::StringArray commandAddresses;
    juce::Array<juce::CommandID> commandIds;
    int numCommandsSeen = -1;

    juce::String hostIp;
    int inPort = 0, outPort = 0;
    juce::String listenAddress { defaultListenAddress };
    juce::StringArray allowedSenders;
    bool receiverConnected = false, senderConnected = false;
    juce::String receiverProblem { "no input port is set" };

    std::unique_ptr<Receiver> receiver;
    std::unique_ptr<juce::DatagramSocket> senderSocket;
    juce::OSCSender sender;
    GlobalSnapshotList* snapshotList = nullptr;

    mutable std::mutex backlogLock;
    std::deque<juce::OSCBundle::Element> backlog;
    int backlogMessages = 0;
    std::atomic<int> numDropped { 0 }, peakBacklog { 0 };
    std::atomic<bool> feedbackWaiting { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSCcontroller)
};
