/*
 * Takes connections one at a time on a background thread: run accepts, serve reads the header and
 * then the body, stores the request, calls the handler and writes the reply. The request list is
 * the state shared with the test's thread, so it is reached under the lock. A request is stored
 * before its handler runs, so a test holding a reply finds the matching request in the list. The
 * thread starts only when the listener could be bound, and the destructor has to end it before the
 * members go.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 and a free port, for tests of the program's web
// clients: it answers each request through the test's handler (on its own thread), one
// request per connection, and keeps every request it was sent.

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>

class LoopbackHttpServer  : private juce::Thread
{
public:
    struct Request
    {
        juce::String method, path, contentType;
        juce::MemoryBlock body;

        juce::String getBodyText() const    { return body.toString(); }

        /** The names of an url-encoded form body, in the order sent. */
        juce::StringArray getFormNames() const
        {
            juce::StringArray names;

            for (const auto& pair : juce::StringArray::fromTokens (getBodyText(), "&", {}))
                names.add (juce::URL::removeEscapeChars (pair.upToFirstOccurrenceOf ("=", false, false)));

            return names;
        }

        // Takes the first pair whose decoded name matches. A plus sign becomes a space before the
        // percent escapes are decoded, so "a+b%2B" reads as "a b+". A missing name gives an empty
        // string, the same as a name sent with no value.
        juce::String getFormValue (const juce::String& name) const
        {
            for (const auto& pair : juce::StringArray::fromTokens (getBodyText(), "&", {}))
                if (juce::URL::removeEscapeChars (pair.upToFirstOccurrenceOf ("=", false, false)) == name)
                    return juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false).replace ("+", " "));

            return {};
        }
    };

    struct Response
    {
        int status = 200;
        juce::String contentType { "text/plain" };
        juce::MemoryBlock body;

        static Response text (const juce::String& t)
        {
            Response r;
            // The length leaves out the terminating null, so the body holds just the text's bytes.
            r.body.append (t.toRawUTF8(), t.getNumBytesAsUTF8());
            return r;
        }
    };

    using Handler = std::function<Response (const Request&)>;

    explicit LoopbackHttpServer (Handler h) : juce::Thread ("test http server"), handler (std::move (h))
    {
        // a client that gives up mid-reply must not end the test program
        std::signal (SIGPIPE, SIG_IGN);

        // Port 0 lets the system pick a free port, which getPort reads back from the listener.
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LoopbackHttpServer() override
    {
        // The exit flag has to be set before the listener closes: the closing makes the wait in
        // run return null, and run then tells shutdown from a failed accept by that flag.
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    int getPort() const             { return listener.getBoundPort(); }
    juce::String getAddress() const { return "http://127.0.0.1:" + juce::String (getPort()); }

    juce::Array<Request> getRequests() const
    {
        const juce::ScopedLock sl (lock);
        return requests;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

            if (connection == nullptr)
            {
                if (threadShouldExit())
                    return;

                // A failed accept can return at once, so the short pause keeps the loop from
                // spinning.
                juce::Thread::sleep (5);
                continue;
            }

            serve (*connection);
        }
    }

    // Appends whatever has arrived, at most 4096 bytes a call. False means five seconds without
    // data, an error or a closed connection.
    static bool readSome (juce::StreamingSocket& s, juce::MemoryBlock& into)
    {
        if (s.waitUntilReady (true, 5000) != 1)
            return false;

        char buffer[4096];
        const auto n = s.read (buffer, (int) sizeof (buffer), false);

        if (n <= 0)
            return false;

        into.append (buffer, (size_t) n);
        return true;
    }

    void serve (juce::StreamingSocket& s)
    {
        juce::MemoryBlock data;
        int headerEnd = -1;

        while (headerEnd < 0)
        {
            if (! readSome (s, data))
                return;

            // The blank line may be split between two reads, so the search covers all the data so
            // far.
            headerEnd = data.toString().indexOf ("\r\n\r\n");
        }

        const auto head = juce::String::fromUTF8 ((const char*) data.getData(), headerEnd);
        const auto lines = juce::StringArray::fromLines (head);
        Request request;
        request.method = lines[0].upToFirstOccurrenceOf (" ", false, false);
        request.path = lines[0].fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
        int contentLength = 0;
        bool expectContinue = false;

        for (const auto& line : lines)
        {
            // Header names are compared in lower case because HTTP lets clients write them in any
            // case.
            const auto name = line.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase();
            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

            if (name == "content-length")   contentLength = value.getIntValue();
            if (name == "content-type")     request.contentType = value;
            if (name == "expect")           expectContinue = value.equalsIgnoreCase ("100-continue");
        }

        // Such a client holds its body back until it gets this interim reply. 25 is its length in
        // bytes: 21 for the text and 4 for the two line ends.
        if (expectContinue)
            s.write ("HTTP/1.1 100 Continue\r\n\r\n", 25);

        const auto bodyStart = (size_t) headerEnd + 4;

        while (data.getSize() < bodyStart + (size_t) contentLength)
            if (! readSome (s, data))
                break;

        if (data.getSize() > bodyStart)
            request.body.append (data.begin() + bodyStart, data.getSize() - bodyStart);

        {
            // The lock is let go before the handler runs, so a slow handler does not block
            // getRequests.
            const juce::ScopedLock sl (lock);
            requests.add (request);
        }

        const auto response = handler (request);
        const auto header = "HTTP/1.1 " + juce::String (response.status) + " OK\r\n"
                          + "Content-Type: " + response.contentType + "\r\n"
                          + "Content-Length: " + juce::String ((int) response.body.getSize()) + "\r\n"
                          + "Connection: close\r\n\r\n";
        s.write (header.toRawUTF8(), (int) header.getNumBytesAsUTF8());

        // Sends at most 16384 bytes a pass and advances by what the socket took: 40000 bytes go
        // out as 16384, 16384 and 7232 when each write is taken whole.
        for (size_t done = 0; done < response.body.getSize();)
        {
            if (s.waitUntilReady (false, 5000) != 1)
                break;

            const auto n = s.write (response.body.begin() + done, (int) juce::jmin ((size_t) 16384, response.body.getSize() - done));

            if (n < 0)
                break;

            done += (size_t) n;
        }

        s.close();
    }

    juce::StreamingSocket listener;
    Handler handler;
    juce::CriticalSection lock;
    juce::Array<Request> requests;
};
