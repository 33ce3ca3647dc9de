/*
 * Drives the thumbnail database thread from the check of its server address to the image files it
 * leaves on disk. The first tests need no network: they turn address texts into endpoints, ask for
 * work with no server set and parse reply texts. The later ones run an HTTP server on the loopback
 * interface, hand its address to the thread, wait for the thread to end and then compare the
 * recorded requests with the files. That wait has to come first, since requests and files are
 * complete only once the thread has stopped.
 */
#include "plugins/thumbnailDbAccess.h"
#include "plugins/PluginManager.h"
#include "common/ScopedSetting.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST (thumbnailDbAccess, OnlyHttpsOrLoopbackHttpAddressesAreUsed)
{
    struct Case { const char* address; const char* endpoint; };

    for (auto c : { Case { "", "" },
                    Case { "https://db.example.org", "https://db.example.org/corvane/pluginDb/pluginDb.php" },
                    Case { "http://127.0.0.1:8123", "http://127.0.0.1:8123/corvane/pluginDb/pluginDb.php" },
                    Case { "http://db.example.org", "" },
                    Case { "http://127.0.0.1@evil.example", "" },
                    Case { "ftp://db.example.org", "" },
                    Case { "file:///etc/passwd", "" } })
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (thumbnailDbAccess::makeEndpoint (c.address).toString (false), juce::String (c.endpoint));
    }
}

TEST (thumbnailDbAccess, WithNoServerSetNothingIsSent)
{
    // The void var leaves the key without an address, which is why the endpoint is empty in both
    // calls below.
    ScopedSetting none (thumbnailDbAccess::serverAddressKey, juce::var());
    EXPECT_TRUE (PluginManager::getDatabaseEndpoint().isEmpty());

    thumbnailDbAccess thread;
    juce::KnownPluginList list;
    // With an empty endpoint both entry points report false and leave the thread unstarted, so a
    // caller can tell that no job is under way.
    EXPECT_FALSE (thread.startDownload (PluginManager::getDatabaseEndpoint(), list));
    EXPECT_FALSE (thread.queueUpload (PluginManager::getDatabaseEndpoint(), {}, "id", "d", "VST", "v"));
    EXPECT_FALSE (thread.isThreadRunning());
}

TEST (thumbnailDbAccess, RepliesAreReadFromTheirFirstBrace)
{
    struct Case { const char* reply; bool ok; const char* result; };

    // Text before the first brace is skipped, so a server notice ahead of the JSON does no harm.
    // "needit" has no brace and is an error, while an empty reply is no error and just yields no
    // value.
    for (auto c : { Case { "{\"result\":\"needit\"}", true, "needit" },
                    Case { "noise {\"result\":\"no\"}", true, "no" },
                    Case { "needit", false, "" },
                    Case { "", true, "" } })
    {
        SCOPED_TRACE (c.reply);
        juce::Result r = juce::Result::ok();
        const auto v = thumbnailDbAccess::parseJsonReply (c.reply, r);
        EXPECT_EQ (r.wasOk(), c.ok);
        // Indexing a var that holds no object gives a void var, whose text is empty, so the
        // failing rows can go through the same check.
        EXPECT_EQ (v["result"].toString(), juce::String (c.result));
    }
}

//==============================================================================
// Against a real HTTP server on the loopback interface.

#include "plugins/PluginThumbnail.h"
#include "common/ScopedConfigHome.h"
#include "common/TestWait.h"
#include "LoopbackHttpServer.h"

namespace
{
    // Encodes in memory, so that the very bytes that are served or uploaded can later be compared
    // with what arrived.
    juce::MemoryBlock makeJpeg (int size = 16)
    {
        juce::Image image (juce::Image::RGB, size, size, true);
        image.clear (image.getBounds(), juce::Colours::orange);
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    // The name feeds both the file path and the description texts, and the uid fills both id
    // fields, so plug-ins described with different names and ids stay separate entries in a list.
    juce::PluginDescription describe (const juce::String& name, int uid)
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = name;
        d.pluginFormatName = "VST";
        d.fileOrIdentifier = "/plugins/" + name + ".so";
        d.uniqueId = d.deprecatedUid = uid;
        return d;
    }

    bool waitForThread (thumbnailDbAccess& thread)
    {
        // The time limit turns a thread that never ends into a failed assertion in the caller
        // instead of a hanging run.
        return TestWait::sleepUntil ([&] { return ! thread.isThreadRunning(); }, 30000);
    }

    // Reduces the traffic to one word list that can be compared in a single step: a GET becomes
    // "GET /good.jpg", a multipart post "upload", and any other post the value of its action
    // field.
    juce::StringArray actionsOf (const juce::Array<LoopbackHttpServer::Request>& requests)
    {
        juce::StringArray actions;

        for (auto& r : requests)
            actions.add (r.method == "GET" ? "GET " + r.path
                                           : r.contentType.startsWith ("multipart") ? juce::String ("upload")
                                                                                     : r.getFormValue ("action"));

        return actions;
    }
}

TEST (thumbnailDbAccess, OffersAThumbnailAndUploadsItOnlyWhenTheServiceNeedsIt)
{
    ScopedConfigHome config ("dbupload");
    const auto image = config.folder.getChildFile ("VST-17862.jpg");
    const auto jpeg = makeJpeg();
    ASSERT_TRUE (image.replaceWithData (jpeg.getData(), jpeg.getSize()));

    struct Case { const char* reply; bool uploads; };

    // The bare word asks for the image too, although the JSON parser refuses it, so the decision
    // cannot rest on parsed JSON alone. Searching for the word anywhere would not do either: under
    // the key "other" it must not start an upload.
    for (auto c : { Case { "needit", true },
                    Case { "{\"result\":\"needit\"}", true },
                    Case { "<br>notice {\"result\":\"needit\"}", true },
                    Case { "{\"result\":\"have\"}", false },
                    Case { "{\"other\":\"needit\"}", false },
                    Case { "", false } })
    {
        SCOPED_TRACE (c.reply);
        LoopbackHttpServer server ([&] (const LoopbackHttpServer::Request& r)
        {
            return LoopbackHttpServer::Response::text (r.getFormValue ("action") == "queryPlugin" ? c.reply : "");
        });

        // Declared after the server, so it is destroyed before the server it talks to.
        thumbnailDbAccess thread;
        ASSERT_TRUE (thread.queueUpload (thumbnailDbAccess::makeEndpoint (server.getAddress()), image,
                                         "VST-abc-1-2a", "abc", "VST", "Maker & Sons"));
        // a second offer while the first runs is dropped
        EXPECT_FALSE (thread.queueUpload (thumbnailDbAccess::makeEndpoint (server.getAddress()), image,
                                          "other", "other", "VST", "x"));
        ASSERT_TRUE (waitForThread (thread));

        const auto requests = server.getRequests();
        // Stops here if nothing arrived, because taking a reference to element 0 of an empty array
        // is not allowed.
        ASSERT_GE (requests.size(), 1);
        const auto& query = requests.getReference (0);
        EXPECT_EQ (query.method, "POST");
        EXPECT_EQ (query.path, thumbnailDbAccess::servicePath);
        EXPECT_EQ (query.getFormNames(), juce::StringArray ({ "action", "pluginId", "format", "vendor", "pluginDescription" }));
        EXPECT_EQ (query.getFormValue ("pluginId"), "VST-abc-1-2a");
        // The ampersand separates fields in a form body, so it has to be escaped on the way or the
        // value would end after "Maker ".
        EXPECT_EQ (query.getFormValue ("vendor"), "Maker & Sons");

        ASSERT_EQ (requests.size(), c.uploads ? 2 : 1);

        if (c.uploads)
        {
            const auto& upload = requests.getReference (1);
            EXPECT_TRUE (upload.contentType.startsWith ("multipart/form-data")) << upload.contentType;
            const auto body = upload.getBodyText();
            const auto at = [&] (const juce::String& s) { return body.indexOf (s); };

            // the fields in order, then the image under its file name as a JPEG
            EXPECT_GE (at ("name=\"action\""), 0);
            // indexOf gives -1 for a missing text. As the action field was found at 0 or later and
            // each position must be greater than the one before, this chain also proves that every
            // field is present.
            EXPECT_LT (at ("name=\"action\""), at ("name=\"pluginId\""));
            EXPECT_LT (at ("name=\"pluginId\""), at ("name=\"format\""));
            EXPECT_LT (at ("name=\"format\""), at ("name=\"vendor\""));
            EXPECT_LT (at ("name=\"vendor\""), at ("name=\"pluginDescription\""));
            EXPECT_LT (at ("name=\"pluginDescription\""), at ("name=\"imageFile\"; filename=\"VST-17862.jpg\""));
            EXPECT_GE (at ("uploadImage"), 0);
            EXPECT_GE (at ("Content-Type: image/jpeg"), 0);

            // the image travels as it is
            const auto& b = upload.body;
            // The search runs over raw bytes, since JPEG data is not text and can contain zeros.
            // Reaching the end means the image was changed or left out.
            const auto* found = std::search (b.begin(), b.end(), jpeg.begin(), jpeg.end());
            EXPECT_NE (found, b.end());
        }
    }
}

TEST (thumbnailDbAccess, DownloadsOnlyMissingImagesThatDecodeFromAllowedLinks)
{
    ScopedConfigHome config ("dbdownload");
    const auto jpeg = makeJpeg();
    // Ten bytes over the limit, zero-filled, with a complete JPEG copied to its start: the size,
    // not a broken image header, is the reason for refusing it.
    juce::MemoryBlock huge (thumbnailDbAccess::maxDownloadBytes + 10, true);
    huge.copyFrom (jpeg.getData(), 0, jpeg.getSize());

    juce::KnownPluginList list;
    const auto good = describe ("abc", 0x2a), notImage = describe ("Noise", 2), tooBig = describe ("Huge", 3),
               otherScheme = describe ("Other", 4), farAway = describe ("Far", 5), have = describe ("Have", 6),
               noLink = describe ("NoLink", 7);

    for (auto& d : { good, notImage, tooBig, otherScheme, farAway, have, noLink })
        list.addType (d);

    const auto haveFile = PluginThumbnail::getFile (have);
    // The content is no image at all, so the file's existence alone must keep the plug-in from
    // being asked for, and any overwriting would show.
    ASSERT_TRUE (haveFile.replaceWithText ("kept"));

    // Declared before it is made because the handler reads the address through this pointer. The
    // handler runs only on a request, by which time the pointer is set.
    std::unique_ptr<LoopbackHttpServer> server;
    server = std::make_unique<LoopbackHttpServer> ([&] (const LoopbackHttpServer::Request& r)
    {
        const auto base = server->getAddress();

        if (r.method == "GET")
        {
            LoopbackHttpServer::Response response;
            response.contentType = "image/jpeg";
            // The garbage is sent as image/jpeg as well, so the content type cannot tell the
            // thread that it will not decode.
            response.body = r.path == "/good.jpg" ? jpeg : r.path == "/huge.jpg" ? huge : juce::MemoryBlock ("garbage", 7);
            return response;
        }

        const auto name = r.getFormValue ("pluginDescription");
        const juce::String link = name == "abc"    ? base + "/good.jpg"
                                : name == "Noise"  ? base + "/noise.jpg"
                                : name == "Huge"   ? base + "/huge.jpg"
                                : name == "Other"  ? juce::String ("file:///etc/passwd")
                                : name == "Far"    ? juce::String ("http://192.0.2.1/far.jpg")
                                : juce::String();
        // Without a link the reply is "{}" and not an empty text, because an empty reply would end
        // the whole pass.
        return LoopbackHttpServer::Response::text (link.isEmpty() ? "{}" : "{\"imgLink\":\"" + link + "\"}");
    });

    thumbnailDbAccess thread;
    ASSERT_TRUE (thread.startDownload (thumbnailDbAccess::makeEndpoint (server->getAddress()), list));
    ASSERT_TRUE (waitForThread (thread));
    EXPECT_EQ (thread.getProgress(), 0.0);

    const auto requests = server->getRequests();
    const auto& first = requests.getReference (0);
    EXPECT_EQ (first.getFormNames(), juce::StringArray ({ "action", "format", "pluginDescription", "descriptionHash", "uid" }));
    EXPECT_EQ (first.getFormValue ("action"), "getImage");
    // The hash is that of the text "abc" in hexadecimal: 97 * 961 + 98 * 31 + 99 = 96354, which is
    // 0x17862. The image's file name uses the same number.
    EXPECT_EQ (first.getFormValue ("descriptionHash"), "17862");
    EXPECT_EQ (first.getFormValue ("uid"), "2a");

    // No request for the plug-in that has its image; the refused links are never fetched.
    EXPECT_EQ (actionsOf (requests), juce::StringArray ({ "getImage", "GET /good.jpg", "getImage", "GET /noise.jpg",
                                                          "getImage", "GET /huge.jpg", "getImage", "getImage", "getImage" }));

    const auto written = PluginThumbnail::getFile (good);
    EXPECT_EQ (written.getFileName(), "VST-17862.jpg");
    juce::MemoryBlock stored;
    ASSERT_TRUE (written.loadFileAsData (stored));
    // The received bytes are stored as they came, not encoded again after the decoding check.
    EXPECT_EQ (stored, jpeg);

    for (auto& d : { notImage, tooBig, otherScheme, farAway, noLink })
        EXPECT_FALSE (PluginThumbnail::getFile (d).exists()) << d.name;

    EXPECT_EQ (haveFile.loadFileAsString(), "kept");
    // The two files are the new image and the kept one. A partial or temporary file left in the
    // folder would raise the count.
    EXPECT_EQ (PluginThumbnail::getFolder().findChildFiles (juce::File::findFiles, false).size(), 2);
}

TEST (thumbnailDbAccess, AnEmptyReplyEndsTheDownloadPass)
{
    ScopedConfigHome config ("dbempty");
    juce::KnownPluginList list;

    for (int i = 0; i < 4; ++i)
        list.addType (describe ("Plugin " + juce::String (i), i + 1));

    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::text ({}); });
    thumbnailDbAccess thread;
    ASSERT_TRUE (thread.startDownload (thumbnailDbAccess::makeEndpoint (server.getAddress()), list));
    ASSERT_TRUE (waitForThread (thread));

    // Four plug-ins lack an image, but the first empty reply ends the pass, so the other three are
    // not asked for.
    EXPECT_EQ (server.getRequests().size(), 1);
    EXPECT_EQ (thread.getProgress(), 0.0);
}

TEST (thumbnailDbAccess, StopsCooperativelyWhileTheServerKeepsItWaiting)
{
    ScopedConfigHome config ("dbstop");
    // Declared before the server, so that it outlives the handler waiting on it.
    juce::WaitableEvent release;
    LoopbackHttpServer server ([&] (const LoopbackHttpServer::Request&)
    {
        // The wait is limited, so a failure further down cannot block the server's handler for
        // good.
        release.wait (20000);
        return LoopbackHttpServer::Response::text ("{}");
    });

    juce::KnownPluginList list;
    list.addType (describe ("Slow", 1));
    thumbnailDbAccess thread;
    ASSERT_TRUE (thread.startDownload (thumbnailDbAccess::makeEndpoint (server.getAddress()), list));
    // The request must have arrived before stop() is called, otherwise the thread could end before
    // it ever waited for a reply.
    ASSERT_TRUE (TestWait::sleepUntil ([&] { return server.getRequests().size() == 1; }, 10000));

    thread.stop();   // returns without the server having answered
    EXPECT_FALSE (thread.isThreadRunning());
    // Signalled only after the checks, so that no reply can have helped the thread to end. It then
    // lets the handler return.
    release.signal();
}
