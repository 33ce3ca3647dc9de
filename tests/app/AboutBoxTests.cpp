/*
 * Checks the about box's texts, layout and buttons, and the memory reading behind the gigabytes in
 * its build line. A stub takes the place of the user prompts, so a click on a button runs through
 * to its result without a window opening. Tests find the box's parts by component name and call
 * buttonClicked directly. The memory tests parse meminfo text of their own and pass the MiB total
 * to the same rounding function the build line is tested with.
 */
#include "app/AboutBox.h"
#include "app/CrashReport.h"
#include "app/CrashReportUploader.h"
#include "app/MemoryStatus.h"
#include "engine/Identifiers.h"
#include "engine/SettingsFolder.h"
#include "engine/UserPrompts.h"

#include "common/ScopedConfigHome.h"
#include "common/ScopedSetting.h"

#include <gtest/gtest.h>

namespace
{
    // Answers every dialog at once with the value in answer, which a test sets before the click,
    // and keeps titles and message bodies for checking. The title of a message is dropped.
    struct AnsweringPrompts final : public UserPrompts
    {
        bool askRemoveChain (const juce::String&) override             { return false; }
        bool editChainSettings (ChainSettingsValues&, bool) override    { return false; }

        int runDialog (juce::Component&, const juce::String& title) override
        {
            titles.add (title);
            return answer;
        }

        void showMessage (const juce::String&, const juce::String& m) override  { messages.add (m); }

        int answer = 0;
        juce::StringArray titles, messages;
    };

    // Searches direct children and returns the first match; a component nested deeper is not found
    // and gives nullptr.
    juce::Component* child (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                return c;

        return nullptr;
    }

    juce::String labelText (juce::Component& parent, const juce::String& name)
    {
        auto* label = dynamic_cast<juce::Label*> (child (parent, name));
        return label != nullptr ? label->getText() : juce::String ("<none>");
    }
}

TEST (AboutBox, BuildLineNamesVersionDateCoresAndMemory)
{
    const juce::Time compiled (2026, 11, 15, 10, 30);   // months count from 0
    EXPECT_EQ (AboutBox::buildLine (compiled, 8, 16384), "2.1.2 - 64 bit Compiled 15 Dec 2026 - 8 Cores, 16GB Ram");
    // Month 0 is January, the day has no leading zero, and one core still reads "Cores".
    EXPECT_EQ (AboutBox::buildLine (juce::Time (2025, 0, 3, 0, 0), 1, 998), "2.1.2 - 64 bit Compiled 3 Jan 2025 - 1 Cores, 0GB Ram");
    EXPECT_EQ (AboutBox::appNameText(), "Corvane :2.1.2");
}

TEST (AboutBox, GigabytesAreMebibytesPlusOneOverAThousand)
{
    struct Case { juce::int64 mib, gb; };

    // The step lies between 998 and 999: (998 + 1) / 1000 is 0 in whole numbers, (999 + 1) / 1000
    // is 1. 4095 gives 4096 / 1000 = 4.
    for (auto c : { Case { 4095, 4 }, Case { 999, 1 }, Case { 998, 0 }, Case { 16384, 16 }, Case { 0, 0 } })
    {
        SCOPED_TRACE (c.mib);
        EXPECT_EQ (AboutBox::gigabytesShown (c.mib), c.gb);
    }
}

TEST (AboutBox, ShowsItsTextsInItsChildren)
{
    AnsweringPrompts prompts;
    AboutBox box (prompts);
    EXPECT_EQ (box.getWidth(), 600);
    EXPECT_EQ (box.getHeight(), 320);

    juce::StringArray names;
    for (auto* c : box.getChildren())
        names.add (c->getName());

    // The comparison covers the order too, so a child added in another place fails here.
    EXPECT_EQ (names, juce::StringArray ({ "labelAppName", "labelVersion", "labelCredits", "labelTrademarks",
                                           "btnOk", "btnCrashLog" }));

    EXPECT_EQ (labelText (box, "labelAppName"), "Corvane :2.1.2");
    EXPECT_EQ (labelText (box, "labelVersion"), AboutBox::currentBuildLine());
    // The space in front keeps a count of 8 from matching inside "18 Cores".
    EXPECT_TRUE (labelText (box, "labelVersion").contains (" " + juce::String (juce::SystemStats::getNumCpus()) + " Cores, "));
    EXPECT_TRUE (labelText (box, "labelVersion").contains (juce::Time::getCompilationDate().toString (true, false)));
    EXPECT_TRUE (labelText (box, "labelTrademarks").startsWith (
        "VST and ASIO are trademarks of Steinberg Media Technologies GmbH - Audio Units is a trademark of Apple.\n"));
    EXPECT_EQ (dynamic_cast<juce::Button*> (child (box, "btnOk"))->getButtonText(), "Ok");
    EXPECT_EQ (dynamic_cast<juce::Button*> (child (box, "btnCrashLog"))->getButtonText(), "Send Crash Logs");
    EXPECT_EQ (child (box, "btnCrashLog")->getBounds(), juce::Rectangle<int> (24, 288, 192, 24));

    auto* label = dynamic_cast<juce::Label*> (child (box, "labelCredits"));
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_FALSE (label->isEditable());
}

TEST (AboutBox, PaintsItsDarkBackground)
{
    AnsweringPrompts prompts;
    AboutBox box (prompts);
    auto image = box.createComponentSnapshot (box.getLocalBounds());
    // The point lies above the button row, which starts at y = 288. Alpha is forced to full so
    // that the colour alone is compared.
    EXPECT_EQ (image.getPixelAt (300, 250).withAlpha (1.0f), juce::Colour (0xff383838));
}

TEST (AboutBox, CrashLogButtonAlwaysAsksAndSendsNothingWithoutAYes)
{
    struct Case { const char* name; juce::var askForCrashInfo; int answer; bool archive; int messages; };

    // A stored false must not suppress the question when the user presses the button. In the last
    // row the yes builds the archive, but with no address set the box shows one message and
    // nothing is being sent.
    for (auto c : { Case { "declined", juce::var(), 0, false, 0 },
                    Case { "declined after don't ask again", false, 0, false, 0 },
                    Case { "yes, but no address", false, 1, true, 1 } })
    {
        SCOPED_TRACE (c.name);
        ScopedConfigHome settings ("about-settings");
        ScopedSetting ask (IDs::AskForCrashInfo, c.askForCrashInfo);
        ScopedSetting url (IDs::CrashReportUrl, juce::var());
        getSettingsFile ("settings.xml").replaceWithText ("<PROPERTIES/>");

        AnsweringPrompts prompts;
        prompts.answer = c.answer;
        AboutBox box (prompts);
        box.buttonClicked (dynamic_cast<juce::Button*> (child (box, "btnCrashLog")));

        EXPECT_EQ (prompts.titles, juce::StringArray ({ "Crash Report" }));
        EXPECT_EQ (CrashReport::archiveFile().existsAsFile(), c.archive);
        EXPECT_EQ (prompts.messages.size(), c.messages);
        EXPECT_FALSE (CrashReportUploader::getInstance()->isSending());
    }
}

TEST (AboutBox, OkEndsTheEnclosingModalStateWithZero)
{
    AnsweringPrompts prompts;
    // Ok ends the modal state of the component around the box, so the test makes a parent modal
    // rather than the box itself.
    juce::Component holder;
    AboutBox box (prompts);
    holder.addAndMakeVisible (box);

    int result = -1;
    holder.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));
    box.buttonClicked (dynamic_cast<juce::Button*> (child (box, "btnOk")));
    // The modal state ends at once, but its callback comes through the message loop. The loop
    // below therefore runs for up to 200 x 5 ms, until result leaves its -1.
    EXPECT_FALSE (holder.isCurrentlyModal());

    for (int i = 0; i < 200 && result < 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    EXPECT_EQ (result, 0);
}

//==============================================================================
TEST (MemoryStatus, ReadsTotalAndAvailableFromAMeminfoFile)
{
    const auto file = juce::File::createTempFile ("meminfo");
    ASSERT_TRUE (file.replaceWithText ("MemTotal:       16318860 kB\n"
                                       "MemFree:         1000000 kB\n"
                                       "MemAvailable:    8000000 kB\n"
                                       "Buffers:          123456 kB\n"));
    const auto status = MemoryStatus::readMeminfo (file);
    ASSERT_TRUE (status.has_value());
    EXPECT_EQ (status->totalPhysicalBytes, (juce::uint64) 16318860 * 1024);
    EXPECT_EQ (status->availablePhysicalBytes, (juce::uint64) 8000000 * 1024);
    // 16318860 kB / 1024 is 15936.4, cut to 15936; the next line then gets (15936 + 1) / 1000 =
    // 15.
    EXPECT_EQ (status->getTotalPhysicalMiB(), 15936);
    EXPECT_EQ (AboutBox::gigabytesShown (status->getTotalPhysicalMiB()), 15);
    file.deleteFile();
}

TEST (MemoryStatus, RefusesMeminfoWithoutAReadableTotal)
{
    // In turn: empty text, no total line, a total that is no number, a unit other than kB, and a
    // total without a value.
    for (auto* text : { "", "MemFree: 100 kB\n", "MemTotal: lots kB\n", "MemTotal: 100 MB\n", "MemTotal:\n" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (MemoryStatus::parseMeminfo (text).has_value());
    }

    EXPECT_FALSE (MemoryStatus::readMeminfo (juce::File ("/no/such/meminfo")).has_value());

    // Without a MemAvailable line the MemFree figure is used for the available memory.
    const auto withoutAvailable = MemoryStatus::parseMeminfo ("MemTotal: 2048 kB\nMemFree: 1024 kB\n");
    ASSERT_TRUE (withoutAvailable.has_value());
    EXPECT_EQ (withoutAvailable->availablePhysicalBytes, (juce::uint64) 1024 * 1024);
}

TEST (MemoryStatus, TheLiveFigureIsPositive)
{
    // The figures differ between machines, so the test checks just their signs and their relation.
    const auto status = MemoryStatus::query();
    EXPECT_GT (status.totalPhysicalBytes, (juce::uint64) 0);
    EXPECT_GT (status.getTotalPhysicalMiB(), 0);
    EXPECT_LE (status.availablePhysicalBytes, status.totalPhysicalBytes);
}
