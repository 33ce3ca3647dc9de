/*
 * Connects controls to the network over OSC in both directions. On the receiver's thread a
 * datagram is filtered by sender, decoded and queued under backlogLock by acceptDatagram(); an
 * async update then works through the queue in slices on the message thread, offering each message
 * to the controls and then to the program's own addresses. Outgoing values leave from the message
 * thread: other threads park them in the control, and a timer sends them. Changing a receiver
 * setting replaces the Receiver with its socket and thread, and empties the queue.
 */
#include "controllers/OSCcontroller.h"

#include "app/Corvane2Application.h"
#include "app/DataModule.h"
#include "controllers/ControllerManager.h"
#include "controllers/OSCcontrollerInputEditor.h"
#include "controllers/OSCcontrollerSettings.h"
#include "controllers/OSCPacketReader.h"
#include "cues/CueListManager.h"
#include "engine/AppSettings.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/ThreadName.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/socket.h>

namespace
{
    /** Programs started from here (the scanner, helpers) must not inherit the socket:
        a child holding it would keep the port bound after we close it. */
    void keepFromChildProcesses (juce::DatagramSocket& socket)
    {
        const auto fd = socket.getRawSocketHandle();

        if (fd >= 0)
            ::fcntl (fd, F_SETFD, ::fcntl (fd, F_GETFD) | FD_CLOEXEC);
    }

    // Values from other threads wait up to about this long, and a control that changes several
    // times in between sends its latest value only.
    constexpr int feedbackIntervalMs = 20;
    // At most 5 retries of 10 ms each, so a port in use blocks the caller for about 50 ms before
    // it is reported.
    constexpr int rebindAttempts = 5;
    constexpr int rebindPauseMs = 10;
    constexpr const char* errorAddress = "/error";

    std::optional<juce::OSCAddressPattern> makePattern (const juce::String& text)
    {
        try
        {
            return juce::OSCAddressPattern (text);
        }
        catch (const juce::OSCFormatError&)
        {
            return {};
        }
    }

    /** The decimal text a cue-recall argument stands for: int32 or string only. */
    std::optional<juce::String> cueText (const juce::OSCArgument& argument)
    {
        // An int32 7 becomes "7", so both kinds meet the same text lookup; a float gives nothing.
        if (argument.isInt32())
            return juce::String (argument.getInt32());

        if (argument.isString())
            return argument.getString();

        return {};
    }
}

//==============================================================================
OSCcontrol::OSCcontrol (OSCcontroller& owner)
    : QvControl (owner)
{
    storeAddress (defaultAddress, defaultAddress);
}

OSCcontrol::~OSCcontrol() = default;

bool OSCcontrol::isPlainAddress (const juce::String& text)
{
    // These checks cover the slashes, then the framework's constructor judges the characters by
    // throwing or not. "/fader/1" passes; "fader", "/", "/fader/" and "/a//b" fail here.
    if (! text.startsWithChar ('/') || text.length() < 2 || text.endsWithChar ('/') || text.contains ("//"))
        return false;

    try
    {
        juce::OSCAddress address (text);
        return true;
    }
    catch (const juce::OSCFormatError&)
    {
        return false;
    }
}

void OSCcontrol::storeAddress (const juce::String& text, const char* fallback)
{
    // The fallback must be a plain address itself, since it is not checked and OSCAddress throws
    // on a bad one. The text and the parsed form are set together and must stay in step: one is
    // saved, the other is matched.
    const auto plain = isPlainAddress (text) ? text : juce::String (fallback);
    address = plain;
    oscAddress.emplace (plain);
}

void OSCcontrol::setAddress (const juce::String& text)
{
    auto cleaned = text.trimCharactersAtEnd ("/").removeCharacters ("*?{}[]");

    if (! cleaned.startsWithChar ('/'))
        cleaned = "/" + cleaned;

    storeAddress (cleaned, defaultAddress);
}

void OSCcontrol::learnAddress (const juce::OSCAddressPattern& incoming)
{
    const auto text = incoming.toString();

    // A pattern (or an address that could not be stored) teaches nothing.
    if (! incoming.containsWildcards() && isPlainAddress (text))
    {
        storeAddress (text, defaultAddress);

        if (AppSettings::get().getBoolValue (IDs::renameOSCLearn, true))
        {
            const auto last = text.fromLastOccurrenceOf ("/", false, false);

            if (last.isNotEmpty())
                QvControl::setName (last);
        }

        // Learning ends only after an address has been stored; a pattern leaves it switched on,
        // waiting for the next message.
        setLearning (false);
    }

    sendChangeMessage();
}

bool OSCcontrol::matches (const juce::OSCAddressPattern& incoming) const
{
    return oscAddress.has_value() && incoming.matches (*oscAddress);
}

void OSCcontrol::sendValue (float value)
{
    getController().sendControlValue (*this, value);
}

void OSCcontrol::saveToTree (juce::ValueTree& element)
{
    QvControl::saveToTree (element);
    element.setProperty (IDs::OSCAddressPatern, address, nullptr);
}

void OSCcontrol::loadFromTree (const juce::ValueTree& element)
{
    QvControl::loadFromTree (element);

    // A missing property reads as the error address, so a broken entry shows up as such instead of
    // taking the default address.
    const auto text = element.getProperty (IDs::OSCAddressPatern, errorAddress).toString();

    // A stored pattern with wildcards loses them, so that matching stays one way.
    if (makePattern (text).has_value())
        storeAddress (text.trimCharactersAtEnd ("/").removeCharacters ("*?{}[]"), errorAddress);
    else
        storeAddress (errorAddress, errorAddress);

    sendChangeMessage();
}

void OSCcontrol::setPendingFeedback (float value) noexcept
{
    // The value is stored before the flag, so whoever sees the flag finds this value or a newer
    // one.
    pendingValue.store (value);
    feedbackPending.store (true);
}

bool OSCcontrol::takePendingFeedback (float& value) noexcept
{
    // The flag is cleared before the value is read. A value stored in between is read now and its
    // flag sends it again at the next tick: it may go out twice but is not lost.
    if (! feedbackPending.exchange (false))
        return false;

    value = pendingValue.load();
    return true;
}

//==============================================================================
/** Reads datagrams from one bound socket, drops those of senders that are not
    allowed, and hands the rest to the controller's backlog. */
class OSCcontroller::Receiver  : public juce::Thread
{
public:
    Receiver (OSCcontroller& c, juce::StringArray allowed)
        : juce::Thread (receiverThreadName), controller (c), allowedSenders (std::move (allowed))
    {
    }

    ~Receiver() override
    {
        // The flag is set first, so that the thread, once shutdown() ends its wait, sees it and
        // leaves. The thread uses the socket and the controller, so it must have stopped before
        // either goes away.
        signalThreadShouldExit();
        socket.shutdown();
        stopThread (4000);
    }

    bool bind (int port, const juce::String& localAddress)
    {
        // The framework marks every datagram socket reusable: two sockets could then
        // share a port and one would hear nothing. A port in use must fail.
        const int off = 0;
        ::setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_REUSEADDR, &off, sizeof (off));
        keepFromChildProcesses (socket);
        return socket.bindToPort (port, localAddress);
    }

    int getBoundPort() const    { return socket.getBoundPort(); }

private:
    void run() override
    {
        ThreadName::set ("OSC in " + juce::String (socket.getBoundPort()));
        juce::HeapBlock<char> buffer (maxDatagramBytes);

        while (! threadShouldExit())
        {
            const auto ready = socket.waitUntilReady (true, 100);

            if (ready < 0 || threadShouldExit())
                return;

            if (ready == 0)
                continue;

            juce::String senderAddress;
            int senderPort = 0;
            const auto bytes = socket.read (buffer.getData(), maxDatagramBytes, false, senderAddress, senderPort);

            if (bytes < 0)
                return;

            // An empty list lets every sender through.
            if (! allowedSenders.isEmpty() && ! allowedSenders.contains (senderAddress))
            {
                ++controller.numDropped;
                continue;
            }

            controller.acceptDatagram (buffer.getData(), (size_t) bytes);
        }
    }

    // More than a UDP datagram can carry, so none is cut short.
    static constexpr int maxDatagramBytes = 65536;

    OSCcontroller& controller;
    // A copy the thread can read without a lock. It never changes, so a new list needs a new
    // Receiver.
    const juce::StringArray allowedSenders;
    juce::DatagramSocket socket { false };
};

//==============================================================================
OSCcontroller::OSCcontroller (ControllerManager& m, juce::ApplicationCommandManager* commands)
    : QvController (m),
      commandManager (commands != nullptr ? commands : Corvane2Application::getCommandManager())
{
    buildCommandAddresses();

    if (auto* dm = getDataModule())
    {
        snapshotList = dm->getGlobalSnapshotList();

        if (snapshotList != nullptr)
            snapshotList->addListener (this);
    }
}

OSCcontroller::~OSCcontroller()
{
    // The receiver goes first: its thread can trigger an async update, which must not happen after
    // cancelPendingUpdate().
    disconnectReceiver();
    stopTimer();
    cancelPendingUpdate();

    // The list is only let go when it is still the data module's own.
    if (auto* dm = getDataModule())
        if (snapshotList != nullptr && dm->getGlobalSnapshotList() == snapshotList)
            snapshotList->removeListener (this);

    // The sender borrows the socket, so it lets go before the socket is deleted.
    sender.disconnect();
    senderSocket.reset();
    deleteControls();
}

QvControl* OSCcontroller::createControl (int style)
{
    return addNewControl (std::make_unique<OSCcontrol> (*this), style);
}

std::unique_ptr<juce::Component> OSCcontroller::createInputEditor()
{
    return std::make_unique<OSCcontrollerInputEditor>();
}

std::unique_ptr<juce::Component> OSCcontroller::createSettingsComponent()
{
    auto settings = std::make_unique<OSCcontrollerSettings> (getDataModule(), true);
    settings->setValues (getName(), hostIp, inPort, outPort, this);
    return settings;
}

//==============================================================================
void OSCcontroller::buildCommandAddresses()
{
    commandAddresses.clear();
    commandIds.clear();
    numCommandsSeen = commandManager != nullptr ? commandManager->getNumCommands() : 0;

    for (int i = 0; i < numCommandsSeen; ++i)
    {
        if (auto* info = commandManager->getCommandForIndex (i))
        {
            // Spaces go, and slashes in the short name too, as they would add a level: category
            // "Cue List" with "Go / Stop" gives "/Command/CueList/GoStop". The id goes into the
            // same position of commandIds, which invokeCommands() relies on.
            commandAddresses.add ("/Command/" + info->categoryName.removeCharacters (" ")
                                  + "/" + info->shortName.removeCharacters (" /"));
            commandIds.add (info->commandID);
        }
    }
}

void OSCcontroller::invokeCommands (const juce::OSCAddressPattern& pattern)
{
    if (commandManager == nullptr)
        return;

    // Commands registered after this controller was made are reachable too.
    if (commandManager->getNumCommands() != numCommandsSeen)
        buildCommandAddresses();

    for (int i = 0; i < commandAddresses.size(); ++i)
    {
        // A name holding a character OSC forbids gives no address: never reached.
        if (! OSCcontrol::isPlainAddress (commandAddresses[i]))
            continue;

        if (pattern.matches (juce::OSCAddress (commandAddresses[i])))
        {
            juce::ApplicationCommandTarget::InvocationInfo info (commandIds[i]);
            info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::direct;
            // A pattern can match several commands and each is invoked. The call is asynchronous,
            // so the commands run after this loop.
            commandManager->invoke (info, true);
        }
    }
}

//==============================================================================
bool OSCcontroller::isIPv4Address (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ".", {});

    if (parts.size() != 4)
        return false;

    // Each part has one to three digits and is at most 255, so "256" fails and "007" passes. The
    // length is tested before the conversion, which therefore cannot overflow.
    for (auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;

    return true;
}

bool OSCcontroller::parseAddressList (const juce::String& text, juce::StringArray& result)
{
    juce::StringArray parts;
    parts.addTokens (text, ", ", {});
    // A comma followed by a space leaves an empty string between them, dropped here. Empty text
    // succeeds with an empty list; on a bad entry result keeps its old content.
    parts.removeEmptyStrings();

    for (auto& part : parts)
        if (! isIPv4Address (part))
            return false;

    result = parts;
    return true;
}

bool OSCcontroller::connectReceiver()
{
    // The old receiver must release its socket first, otherwise a new one on the same port could
    // not bind.
    disconnectReceiver();

    if (isValidPort (inPort) && isIPv4Address (listenAddress))
    {
        auto r = std::make_unique<Receiver> (*this, allowedSenders);

        // The socket just closed on the same port may take a moment to let go of it.
        bool bound = r->bind (inPort, listenAddress);

        // errno still belongs to the failed bind, so nothing may come between the two. Errors
        // other than a port in use end the attempts at once, and each attempt takes a new socket.
        for (int attempt = 0; ! bound && errno == EADDRINUSE && attempt < rebindAttempts; ++attempt)
        {
            juce::Thread::sleep (rebindPauseMs);
            r = std::make_unique<Receiver> (*this, allowedSenders);
            bound = r->bind (inPort, listenAddress);
        }

        if (bound && r->getBoundPort() == inPort)
        {
            r->startThread();
            receiver = std::move (r);
            receiverConnected = true;
            receiverProblem.clear();
        }
        else
        {
            receiverProblem = "port " + juce::String (inPort) + " cannot be opened";
        }
    }
    else
    {
        receiverProblem = isValidPort (inPort) ? "the listen address is not valid" : "no input port is set";
    }

    return receiverConnected;
}

void OSCcontroller::disconnectReceiver()
{
    // Destroying the receiver stops its thread, so the old socket can queue nothing after
    // clearBacklog().
    receiver.reset();
    receiverConnected = false;
    receiverProblem = "not started";
    clearBacklog();
}

bool OSCcontroller::connectSender()
{
    sender.disconnect();
    senderSocket.reset();
    senderConnected = false;
    stopTimer();

    if (hostIp.trim().isNotEmpty() && isValidPort (outPort))
    {
        auto socket = std::make_unique<juce::DatagramSocket> (true);
        keepFromChildProcesses (*socket);

        // Port 0 lets the system choose the local port. The sender keeps using this socket object;
        // moving the unique_ptr below leaves the object in place.
        if (socket->bindToPort (0) && sender.connectToSocket (*socket, hostIp.trim(), outPort))
        {
            senderSocket = std::move (socket);
            senderConnected = true;
        }
        else
        {
            // The sender must not keep hold of the local socket, which is deleted at the end of
            // this block.
            sender.disconnect();
        }
    }

    if (senderConnected)
        startTimer (feedbackIntervalMs);

    return senderConnected;
}

void OSCcontroller::reconnect()
{
    connectReceiver();
    connectSender();
}

bool OSCcontroller::setInPort (int port)
{
    // The result says whether the port number is acceptable, not whether it could be opened;
    // connectReceiver() leaves the reason in receiverProblem.
    if (! isValidPort (port))
        return false;

    if (port != inPort)
    {
        inPort = port;
        connectReceiver();
    }

    return true;
}

bool OSCcontroller::setOutPort (int port)
{
    if (! isValidPort (port))
        return false;

    if (port != outPort)
    {
        outPort = port;
        connectSender();
    }

    return true;
}

void OSCcontroller::setHostIp (const juce::String& host)
{
    if (host != hostIp)
    {
        hostIp = host;
        connectSender();
    }
}

bool OSCcontroller::setListenAddress (const juce::String& address)
{
    if (! isIPv4Address (address))
        return false;

    if (address != listenAddress)
    {
        listenAddress = address;

        if (isValidPort (inPort))
            connectReceiver();
    }

    return true;
}

bool OSCcontroller::setAllowedSenders (const juce::StringArray& addresses)
{
    for (auto& a : addresses)
        if (! isIPv4Address (a))
            return false;

    if (addresses != allowedSenders)
    {
        allowedSenders = addresses;

        if (isValidPort (inPort))
            connectReceiver();
    }

    return true;
}

//==============================================================================
void OSCcontroller::saveToTree (juce::ValueTree& element)
{
    QvController::saveToTree (element);

    // A port never set is left out: stored trees hold only ports that can be used.
    if (isValidPort (inPort))
        element.setProperty (IDs::OSCInPort, inPort, nullptr);

    if (isValidPort (outPort))
        element.setProperty (IDs::OSCOutPort, outPort, nullptr);
    element.setProperty (IDs::OSChostIp, hostIp, nullptr);
    element.setProperty (IDs::OSCListenAddress, listenAddress, nullptr);
    element.setProperty (IDs::OSCAllowedSenders, allowedSenders.joinIntoString (", "), nullptr);
}

void OSCcontroller::loadFromTree (const juce::ValueTree& element)
{
    QvController::loadFromTree (element);

    const auto portOf = [&element] (const juce::Identifier& key)
    {
        juce::int64 port = 0;
        // A port that cannot be read as a whole number from 1 to 65535 becomes 0, which stands for
        // no port.
        return InputChecks::readWholeNumber (element.getProperty (key), 1, 65535, port) ? (int) port : 0;
    };

    inPort = portOf (IDs::OSCInPort);
    outPort = portOf (IDs::OSCOutPort);
    hostIp = element.getProperty (IDs::OSChostIp).toString();

    const auto listen = element.getProperty (IDs::OSCListenAddress, defaultListenAddress).toString();
    listenAddress = isIPv4Address (listen) ? listen : juce::String (defaultListenAddress);

    juce::StringArray allowed;
    allowedSenders = parseAddressList (element.getProperty (IDs::OSCAllowedSenders).toString(), allowed) ? allowed : juce::StringArray();

    // Connected only after all settings are read, so each socket is opened with the final values.
    connectReceiver();
    connectSender();
}

//==============================================================================
void OSCcontroller::sendControlValue (QvControl& control, float value)
{
    auto* osc = dynamic_cast<OSCcontrol*> (&control);

    if (osc == nullptr)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        sendNow (*osc, value);
        return;
    }

    // The sender is used by one thread only.
    osc->setPendingFeedback (value);
    feedbackWaiting.store (true);
}

void OSCcontroller::sendNow (OSCcontrol& control, float value)
{
    if (! senderConnected)
        return;

    try
    {
        sender.send (juce::OSCMessage (juce::OSCAddressPattern (control.getAddress()), value));
    }
    catch (const juce::OSCFormatError&) {}
}

void OSCcontroller::timerCallback()
{
    // Cleared before the scan, so a value parked meanwhile raises the flag again for the next
    // tick.
    if (! feedbackWaiting.exchange (false))
        return;

    for (int i = 0; i < getNumControls(); ++i)
        if (auto* osc = dynamic_cast<OSCcontrol*> (getControl (i)))
            if (float value; osc->takePendingFeedback (value))
                sendNow (*osc, value);
}

void OSCcontroller::globalSnapshotNameChanged (int index, const juce::String& name)
{
    if (! senderConnected)
        return;

    sender.send (juce::OSCMessage (juce::OSCAddressPattern (snapshotNamePrefix + juce::String (index)), name));
}

//==============================================================================
bool OSCcontroller::acceptDatagram (const void* data, size_t numBytes)
{
    // Decoded before the lock is taken, so the message thread does not wait for it.
    auto packet = OSCPacketReader::read (data, numBytes);

    if (! packet.has_value())
    {
        ++numDropped;
        return false;
    }

    bool wasEmpty = false;

    {
        const std::lock_guard<std::mutex> lock (backlogLock);

        // A datagram is queued whole or not at all. The limit counts messages and bundles, not
        // datagrams.
        if (backlogMessages + packet->numElements > maxBacklogMessages)
        {
            ++numDropped;
            return false;
        }

        wasEmpty = backlog.empty();
        backlog.push_back (std::move (packet->content));
        backlogMessages += packet->numElements;

        if (backlogMessages > peakBacklog.load())
            peakBacklog.store (backlogMessages);
    }

    // Only the first entry needs a wake-up: while the queue holds anything, an update is pending
    // or handleAsyncUpdate() is running and triggers the next one.
    if (wasEmpty)
        triggerAsyncUpdate();

    return true;
}

int OSCcontroller::getNumQueuedMessages() const
{
    const std::lock_guard<std::mutex> lock (backlogLock);
    return backlogMessages;
}

void OSCcontroller::clearBacklog()
{
    const std::lock_guard<std::mutex> lock (backlogLock);
    backlog.clear();
    backlogMessages = 0;
}

namespace
{
    /** Messages and bundles, as the backlog counts them: an empty bundle takes room too. */
    int countElements (const juce::OSCBundle::Element& e)
    {
        // Must count as Decoder::numElements does, since one is added to backlogMessages and the
        // other subtracted. A bundle holding two messages and an empty bundle counts 4.
        if (e.isMessage())
            return 1;

        int n = 1;

        for (auto& inner : e.getBundle())
            n += countElements (inner);

        return n;
    }
}

bool OSCcontroller::handleBacklogSlice()
{
    juce::WeakReference<QvController> self (this);
    int handled = 0;

    // The limit is tested between datagrams, so a large bundle may overrun it; it is never split.
    while (handled < messagesPerSlice)
    {
        std::optional<juce::OSCBundle::Element> next;

        {
            const std::lock_guard<std::mutex> lock (backlogLock);

            if (backlog.empty())
                return false;

            // Moved into a local so that the lock is free while the message is handled, and so
            // that the message survives if its handling deletes the controller.
            next.emplace (std::move (backlog.front()));
            backlog.pop_front();
            const auto n = countElements (*next);
            backlogMessages -= n;
            handled += n;
        }

        if (next->isMessage())
            oscMessageReceived (next->getMessage());
        else
            oscBundleReceived (next->getBundle());

        // What a message sets off may have removed this controller.
        if (self == nullptr)
            return false;
    }

    const std::lock_guard<std::mutex> lock (backlogLock);
    return ! backlog.empty();
}

void OSCcontroller::handleAsyncUpdate()
{
    // One slice a turn: the rest waits behind whatever else the message thread has.
    juce::WeakReference<QvController> self (this);

    if (handleBacklogSlice() && self != nullptr)
        triggerAsyncUpdate();
}

//==============================================================================
float OSCcontroller::valueOf (const juce::OSCMessage& message)
{
    // A message without exactly one argument counts as 0. So do NaN and infinity. A string is read
    // as a whole number: " 12.7" gives 12 and "abc" gives 0.
    if (message.size() != 1)
        return 0.0f;

    const auto& a = message[0];

    if (a.isFloat32())
        return std::isfinite (a.getFloat32()) ? a.getFloat32() : 0.0f;

    if (a.isInt32())
        return (float) a.getInt32();

    if (a.isString())
        return (float) a.getString().trimStart().getLargeIntValue();

    return 0.0f;
}

void OSCcontroller::oscMessageReceived (const juce::OSCMessage& message)
{
    const auto& pattern = message.getAddressPattern();
    juce::WeakReference<QvController> self (this);

    // The count is read anew in each round, because handling a value may add or remove controls.
    for (int i = 0; i < getNumControls(); ++i)
    {
        juce::WeakReference<QvControl> control (getControl (i));
        auto* osc = dynamic_cast<OSCcontrol*> (control.get());

        if (osc == nullptr)
            continue;

        // Learning comes before matching, so the message that teaches the address also delivers
        // its value.
        if (osc->isLearning())
            osc->learnAddress (pattern);

        if (control != nullptr && osc->matches (pattern))
            osc->handleIncomingValue (valueOf (message));

        // Checked before the loop condition, which would use the deleted controller.
        if (self == nullptr)
            return;
    }

    handleProgramMessage (message);
}

void OSCcontroller::oscBundleReceived (const juce::OSCBundle& bundle)
{
    juce::WeakReference<QvController> self (this);

    // Elements are handled in the order sent, whatever the time tag. The nesting is bounded by the
    // packet reader, and so is this recursion.
    for (auto& element : bundle)
    {
        if (element.isMessage())
            oscMessageReceived (element.getMessage());
        else if (element.isBundle())
            oscBundleReceived (element.getBundle());

        if (self == nullptr)
            return;
    }
}

void OSCcontroller::handleProgramMessage (const juce::OSCMessage& message)
{
    const auto address = message.getAddressPattern().toString();
    auto* dm = getDataModule();

    // The text may stand anywhere in the address, so "/desk/GlobalSnapshots/Recall" works too.
    // Wildcards are not expanded here.
    if (address.contains ("/GlobalSnapshots/Recall"))
    {
        auto* list = dm != nullptr ? dm->getGlobalSnapshotList() : nullptr;

        if (list == nullptr || message.size() != 1)
            return;

        const auto& a = message[0];

        if (a.isInt32())
        {
            list->recallSnapshotAt (a.getInt32());
        }
        else if (a.isFloat32())
        {
            // For example 2.5 gives 2 and 3.5 gives 4. The bound also keeps the cast within the
            // range of int.
            const auto f = a.getFloat32();

            // Rounded half to even; far out of range is no index.
            if (std::isfinite (f) && std::abs (f) < 1.0e9f)
                list->recallSnapshotAt ((int) std::nearbyint (f));
        }
        else if (a.isString())
        {
            list->recallSnapshotByName (a.getString());
        }

        return;
    }

    if (address.contains ("/Cue/Recall"))
    {
        auto* cues = dm != nullptr ? dm->getCueListManager() : nullptr;

        if (cues == nullptr || (message.size() != 1 && message.size() != 2))
            return;

        CueList* list = nullptr;

        if (message.size() == 2)
            if (auto listNumber = cueText (message[0]))
                list = cues->getCueListByNumber (*listNumber);

        // Reached with one argument, or when the first of two names no known list: the armed list
        // takes over.
        if (list == nullptr)
            list = cues->getArmedCueList();

        auto cueNumber = cueText (message[message.size() - 1]);

        if (list == nullptr || ! cueNumber.has_value())
            return;

        if (auto* cue = list->findCueByNumber (*cueNumber))
            list->fireCue (cue, false);

        return;
    }

    // Here the address must begin with the prefix, but wildcards may follow: a pattern can start
    // several commands.
    if (address.startsWith ("/Command/"))
        invokeCommands (message.getAddressPattern());
}
