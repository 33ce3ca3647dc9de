#include "plugins/thumbnailDbAccess.h"
#include "plugins/PluginManager.h"
#include "common/ScopedSetting.h"

#include <gtest/gtest.h>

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
    ScopedSetting none (thumbnailDbAccess::serverAddressKey, juce::var());
    EXPECT_TRUE (PluginManager::getDatabaseEndpoint().isEmpty());

    thumbnailDbAccess thread;
    juce::KnownPluginList list;
    EXPECT_FALSE (thread.startDownload (PluginManager::getDatabaseEndpoint(), list));
    EXPECT_FALSE (thread.queueUpload (PluginManager::getDatabaseEndpoint(), {}, "id", "d", "VST", "v"));
    EXPECT_FALSE (thread.isThreadRunning());
}

TEST (thumbnailDbAccess, RepliesAreReadFromTheirFirstBrace)
{
    struct Case { const char* reply; bool ok; const char* result; };

    for (auto c : { Case { "{\"result\":\"needit\"}", true, "needit" },
                    Case { "noise {\"result\":\"no\"}", true, "no" },
                    Case { "needit", false, "" },
                    Case { "", true, "" } })
    {
        SCOPED_TRACE (c.reply);
        juce::Result r = juce::Result::ok();
        const auto v = thumbnailDbAccess::parseJsonReply (c.reply, r);
        EXPECT_EQ (r.wasOk(), c.ok);
        EXPECT_EQ (v["result"].toString(), juce::String (c.result));
    }
}
