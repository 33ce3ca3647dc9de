/*
 * Runs one upload or one download pass per thread start. The public calls check the address, fill
 * in the members and start the thread; run() then branches on the mode. Both passes send their
 * queries through requestText(), and all traffic goes through request(), which checks the address
 * again and enforces the size cap. The stream in use is published under streamLock so that stop()
 * can cancel it from another thread. The other request members have no lock, so they may be set
 * only while the thread is not running.
 */
#include "plugins/thumbnailDbAccess.h"
#include "plugins/PluginThumbnail.h"
#include "engine/ThreadName.h"

namespace
{
    bool isLoopbackHost (const juce::String& host)
    {
        return host == "127.0.0.1" || host == "localhost";
    }

    juce::String hostOf (const juce::URL& url)
    {
        return url.getDomain();   // without the port
    }
}

thumbnailDbAccess::thumbnailDbAccess() : juce::Thread ("PluginDbThread") {}

thumbnailDbAccess::~thumbnailDbAccess()
{
    // The thread uses the members, so it must have ended before they are destroyed.
    stop();
}

bool thumbnailDbAccess::isAllowedAddress (const juce::URL& url)
{
    const auto scheme = url.getScheme().toLowerCase();
    const auto host = hostOf (url);

    // Also turns down the empty URL that makeEndpoint() returns for an unusable setting.
    if (host.isEmpty())
        return false;

    return scheme == "https" || (scheme == "http" && isLoopbackHost (host));
}

juce::URL thumbnailDbAccess::makeEndpoint (const juce::String& serverAddress)
{
    const auto address = serverAddress.trim();

    if (address.isEmpty())
        return {};

    const juce::URL server (address);

    if (! isAllowedAddress (server))
        return {};

    // Rebuilt from scheme, host and port, so a path or query in the setting is dropped. Port 8443
    // adds ":8443"; 0 means that none was given and adds nothing.
    const auto port = server.getPort();
    return juce::URL (server.getScheme() + "://" + server.getDomain()
                        + (port > 0 ? ":" + juce::String (port) : juce::String()) + servicePath);
}

//==============================================================================
bool thumbnailDbAccess::queueUpload (const juce::URL& url, const juce::File& file, const juce::String& id,
                                     const juce::String& desc, const juce::String& fmt, const juce::String& maker)
{
    // There is no waiting list: an offer made during a run is lost, and true means only that the
    // thread was started.
    if (isThreadRunning() || ! isAllowedAddress (url))
        return false;

    endpoint = url;
    imageFile = file;
    pluginId = id;
    description = desc;
    format = fmt;
    vendor = maker;
    mode = 0;
    return startThread();
}

bool thumbnailDbAccess::startDownload (const juce::URL& url, const juce::KnownPluginList& knownList)
{
    // Must come before the members change, since a running pass reads them without a lock. A
    // refused address therefore still ends the earlier run.
    stop();

    if (! isAllowedAddress (url))
        return false;

    endpoint = url;
    downloadList.clear();

    // Copied by way of XML, so the pass works on its own list while the caller's may change.
    if (auto xml = knownList.createXml())
        downloadList.recreateFromXml (*xml);

    mode = 1;
    return startThread();
}

void thumbnailDbAccess::stop()
{
    // The flag has to be set before the lock is taken. A request that published its stream earlier
    // is cancelled below; one that gets the lock later sees the flag and never connects.
    signalThreadShouldExit();

    {
        const juce::ScopedLock sl (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    // every wait inside the thread is bounded by the connection timeout and cancellable
    waitForThreadToExit (-1);
}

//==============================================================================
juce::var thumbnailDbAccess::parseJsonReply (const juce::String& reply, juce::Result& result)
{
    // Skips anything printed ahead of the object: "note {...}" is parsed from the brace on.
    const auto brace = reply.indexOfChar ('{');
    const auto text = brace >= 0 ? reply.substring (brace) : reply;
    const auto trimmed = text.trimStart();

    if (trimmed.isNotEmpty() && ! trimmed.startsWithChar ('{') && ! trimmed.startsWithChar ('['))
    {
        result = juce::Result::fail ("not JSON");
        return {};
    }

    juce::var parsed;
    result = juce::JSON::parse (text, parsed);
    return parsed;
}

juce::MemoryBlock thumbnailDbAccess::request (const juce::URL& url, bool usePost, bool& ok)
{
    ok = false;
    juce::MemoryBlock body;

    if (threadShouldExit() || ! isAllowedAddress (url))
        return body;

    auto stream = std::make_unique<juce::WebInputStream> (url, usePost);
    stream->withConnectionTimeout (connectionTimeoutMs);
    // With no redirects followed, a 3xx status fails the 2xx test below and the request fails.
    stream->withNumRedirectsToFollow (0);   // a redirect could lead to any scheme

    {
        const juce::ScopedLock sl (streamLock);

        // Checked under the lock, so that stop() cannot slip in between this test and the
        // publishing of the stream.
        if (threadShouldExit())
            return body;

        activeStream = stream.get();
    }

    if (stream->connect (nullptr) && ! threadShouldExit())
    {
        const auto status = stream->getStatusCode();

        // An unknown length is reported as -1 and passes this test, which is why the loop counts
        // the bytes as well.
        if (status >= 200 && status < 300 && stream->getTotalLength() <= (juce::int64) maxDownloadBytes)
        {
            juce::MemoryOutputStream out (body, false);
            char buffer[16384];
            ok = true;

            for (;;)
            {
                if (threadShouldExit())
                {
                    ok = false;
                    break;
                }

                // Zero or less means the end or an error; the length comparison after the loop
                // tells them apart when the length is known.
                const auto n = stream->read (buffer, (int) sizeof (buffer));

                if (n <= 0)
                    break;

                // Tested before writing, so the body never grows past the cap.
                if (out.getDataSize() + (size_t) n > (size_t) maxDownloadBytes)
                {
                    ok = false;
                    break;
                }

                out.write (buffer, (size_t) n);
            }

            out.flush();

            // a reply cut short is no reply
            const auto expected = stream->getTotalLength();

            if (expected >= 0 && (juce::int64) out.getDataSize() != expected)
                ok = false;
        }
    }

    {
        // Withdrawn before the stream is destroyed on return, or stop() could cancel a dead
        // object.
        const juce::ScopedLock sl (streamLock);
        activeStream = nullptr;
    }

    // Callers never see a partial body.
    if (! ok)
        body.reset();

    return body;
}

juce::String thumbnailDbAccess::requestText (const juce::URL& url)
{
    bool ok = false;
    const auto body = request (url, true, ok);
    // A failed request and a successful one with an empty body both give an empty string.
    return ok ? body.toString() : juce::String();
}

//==============================================================================
void thumbnailDbAccess::run()
{
    ThreadName::set ("PluginDbThread");

    if (mode == 0)
        runUpload();
    else
        runDownload();

    progress = 0.0;
}

void thumbnailDbAccess::runUpload()
{
    const auto query = endpoint.withParameter ("action", "queryPlugin")
                               .withParameter ("pluginId", pluginId)
                               .withParameter ("format", format)
                               .withParameter ("vendor", vendor)
                               .withParameter ("pluginDescription", description);

    const auto reply = requestText (query);
    juce::Result parsed = juce::Result::ok();
    const auto json = parseJsonReply (reply, parsed);

    juce::String result;

    // The answer may be JSON, {"result":"needit"}, or the bare word needit, which fails to parse
    // and is then compared as it stands.
    if (parsed.wasOk())
        result = json.isObject() && json.hasProperty ("result") ? json["result"].toString() : juce::String ("fail");
    else
        result = reply;

    // The image is sent only on this exact answer; an empty reply ends here too. The file is
    // checked now because it may have gone since the upload was set up.
    if (result != "needit" || ! imageFile.existsAsFile() || threadShouldExit())
        return;

    const auto upload = endpoint.withParameter ("action", "uploadImage")
                                .withParameter ("pluginId", pluginId)
                                .withParameter ("format", format)
                                .withParameter ("vendor", vendor)
                                .withParameter ("pluginDescription", description)
                                .withFileToUpload ("imageFile", imageFile, "image/jpeg");
    requestText (upload);
}

void thumbnailDbAccess::runDownload()
{
    const auto types = downloadList.getTypes();
    const auto n = types.size();

    for (int i = 0; i < n; ++i)
    {
        // Counts the plug-ins already passed: the second of four gives 0.25. The value never
        // reaches 1 here, and run() sets it back to 0.
        if (i > 0)
            progress = (double) i / (double) n;

        if (threadShouldExit())
            return;

        const auto& type = types.getReference (i);
        const auto target = PluginThumbnail::getFile (type);

        // Plug-ins with an image cost no request, so a pass that was cut short picks up where it
        // left off.
        if (target == juce::File() || target.existsAsFile())
            continue;

        // Falls back to the older id when the current one is 0.
        const auto uid = type.uniqueId != 0 ? type.uniqueId : type.deprecatedUid;
        // The uid goes through uint32 so that a negative id keeps eight digits: -1 becomes
        // "ffffffff", not sixteen digits.
        const auto query = endpoint.withParameter ("action", "getImage")
                                   .withParameter ("format", type.pluginFormatName)
                                   .withParameter ("pluginDescription", type.descriptiveName)
                                   .withParameter ("descriptionHash", PluginThumbnail::hashText (type.descriptiveName))
                                   .withParameter ("uid", juce::String::toHexString ((juce::int64) (juce::uint32) uid));

        const auto reply = requestText (query);

        // Gives up the whole pass, so an unreachable service costs one timeout and not one per
        // plug-in. Later failures concern a single image and only skip it.
        if (reply.isEmpty())
        {
            progress = 0.0;
            return;
        }

        if (threadShouldExit())
            return;

        juce::Result parsed = juce::Result::ok();
        const auto json = parseJsonReply (reply, parsed);
        // A reply without "imgLink" gives an empty string and the plug-in is skipped.
        const auto link = parsed.wasOk() ? json["imgLink"].toString() : juce::String();

        if (link.isEmpty())
            continue;

        const juce::URL imageUrl (link);

        // the link is the server's choice: only the schemes we trust, and only images
        if (! isAllowedAddress (imageUrl) || threadShouldExit())
            continue;

        bool ok = false;
        const auto body = request (imageUrl, false, ok);

        if (! ok || body.isEmpty())
            continue;

        // Decoding is only a test; the bytes are stored as received, under the .jpg name whatever
        // their image format.
        if (! juce::ImageFileFormat::loadFrom (body.getData(), body.getSize()).isValid())
            continue;

        // The target appears only after a complete write; otherwise it stays missing and a later
        // pass asks again.
        juce::TemporaryFile temp (target);

        if (temp.getFile().replaceWithData (body.getData(), body.getSize()))
            temp.overwriteTargetFileWithTemporary();
    }
}
