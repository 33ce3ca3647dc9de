/*
 * Drives the source page of an audio cue as a user would, by clicking buttons, answering the file
 * chooser and typing times, then checks the cue, the texts shown and the audio rendered. A test
 * builds a Rig, prepares its cue and opens a Page on that cue. Clicks and change messages arrive
 * through the message loop, so results that come later are polled with pumpUntil. Sound moves on
 * when the test renders blocks, and a cue fired through the list is checked after the test has
 * ticked that list.
 */
#include "cueui/AudioCuePageRig.h"

#include "cueui/AudioCueSourceEditor.h"
#include "ui/IconButton.h"

using namespace AudioCuePageRig;

namespace
{
    using AudioCueSourceEditorTest = ModelTestRig::SettingsFolderTest;

    // The editor works on the rig's cue, so a Page is declared after its Rig and is destroyed
    // before it.
    struct Page
    {
        explicit Page (Rig& r) : editor (r.audioCue, r.dm())
        {
            // The bounds in the layout test belong to this size: the thumbnail at 4, 59 with 592
            // by 341 ends 4 pixels from the right edge and exactly at the bottom, 59 + 341 = 400.
            editor.setSize (600, 400);
        }

        // The name must belong to a button inside the editor, because the result is dereferenced
        // at once. Where a child may be absent, look it up with find and test the pointer, as the
        // layout test does.
        juce::Button& button (const char* name)     { return *find<juce::Button> (editor, name); }
        juce::Label& pathLabel()                    { return *find<juce::Label> (editor, "filePathLabel"); }

        /** A click as the user makes it: delivered as a message, like the mouse's. */
        void click (const char* name)
        {
            // triggerClick only posts the click, and the short run of the loop delivers it. A test
            // that has to act between the click and its delivery calls triggerClick itself.
            // Effects that take longer than these 10 ms still need pumpUntil.
            button (name).triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        AudioCueSourceEditor editor;
    };
}

TEST_F (AudioCueSourceEditorTest, HasItsControlsWhereTheyBelong)
{
    Rig r;
    Page page (r);

    struct Case { const char* name; juce::Rectangle<int> bounds; };
    for (auto c : { Case { "playStopButton", { 7, 3, 26, 26 } }, Case { "selectFileButton", { 41, 4, 107, 24 } },
                    Case { "filePathLabel", { 161, 4, 386, 24 } }, Case { "btnLoop", { 407, 32, 62, 24 } },
                    Case { "btnStopOther", { 469, 32, 123, 24 } }, Case { "audioCueThumbnail", { 4, 59, 592, 341 } } })
    {
        SCOPED_TRACE (c.name);
        auto* child = find (page.editor, c.name);
        // Must be an ASSERT: the next line dereferences the child.
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getBounds(), c.bounds);
    }

    EXPECT_EQ (page.button ("selectFileButton").getButtonText(), "Audio File");
    EXPECT_EQ (page.button ("btnLoop").getButtonText(), "Loop");
    EXPECT_EQ (page.button ("btnStopOther").getButtonText(), "Stop Other Cues");
    EXPECT_EQ (page.button ("btnStopOther").getTooltip(), "Stop all other sounds playing before starting this.");
    EXPECT_EQ (page.editor.getStartField().getText(), "00:00:00");
    EXPECT_EQ (page.editor.getEndField().getText(), "00:00:00");
    EXPECT_EQ (page.editor.getStartField().getBounds(), juce::Rectangle<int> (40, 32, 80, 24));
    EXPECT_EQ (page.editor.getEndField().getBounds(), juce::Rectangle<int> (152, 32, 80, 24));

    // The cast to a reference throws if the button is of another type, which fails the test.
    auto& play = dynamic_cast<IconButton&> (page.button ("playStopButton"));
    EXPECT_EQ (play.findColour (IconButton::backgroundOnColourId), play.findColour (IconButton::backgroundColourId));
}

TEST_F (AudioCueSourceEditorTest, TheChooserIsAskedAfterTheClickAndItsFileNamesAndDrawsTheCue)
{
    struct Case { bool confirmed; };
    for (auto c : { Case { true }, Case { false } })
    {
        SCOPED_TRACE (c.confirmed);
        Rig r;
        const auto file = r.writeFile ("Intro", 2, 10.0, sine (440.0, 0.5f));
        // An empty File is the answer of a user who cancels the chooser.
        r.prompts().answer = c.confirmed ? file : juce::File();
        Page page (r);
        const auto nameBefore = r.audioCue->getName();
        EXPECT_EQ (page.pathLabel().getText(), "No Audio File Selected");

        // Not page.click, which would run the message loop and deliver the click before the next
        // line can see that nothing was asked yet.
        page.button ("selectFileButton").triggerClick();
        EXPECT_TRUE (r.prompts().asked.isEmpty());   // nothing waits inside the click

        ASSERT_TRUE (pumpUntil ([&] { return ! r.prompts().asked.isEmpty(); }));
        // The rig records a prompt as title, starting folder and file patterns joined by bars.
        // This cue has no file yet, and the folder offered is the user's home.
        EXPECT_EQ (r.prompts().asked[0], "Please Select Audio File|"
                                             + juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()
                                             + "|*.wav; *.aif; *.aiff");

        if (c.confirmed)
        {
            EXPECT_TRUE (pumpUntil ([&] { return page.pathLabel().getText() == file.getFullPathName(); }));
            // The name comes from the file, without its extension. It is read without pumping, so
            // it has to be set by the time the label shows the path.
            EXPECT_EQ (r.audioCue->getName(), "Intro");
            // The end is known once the file has been opened, off the message thread.
            EXPECT_TRUE (pumpUntil ([&] { return page.editor.getEndField().getText() == "00:10:00"; }));
            // The thumbnail reads the file separately from the cue's player, so the end time being
            // shown does not mean that the waveform is complete. It gets its own, longer wait.
            EXPECT_TRUE (pumpUntil ([&] { return page.editor.getThumbnail().getThumbnail().isFullyLoaded()
                                              && page.editor.getThumbnail().getLength() > 0.0; }, 20000));
            EXPECT_DOUBLE_EQ (page.editor.getThumbnail().getLength(), 10.0);
        }
        else
        {
            // A cancelled chooser gives no event to wait for, so the loop runs for a fixed time in
            // which an unwanted change would show.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            EXPECT_EQ (page.pathLabel().getText(), "No Audio File Selected");
            EXPECT_TRUE (r.audioCue->getAudioFileName().isEmpty());
            EXPECT_EQ (r.audioCue->getName(), nameBefore);
        }
    }
}

TEST_F (AudioCueSourceEditorTest, AChosenFileThatNoAudioCueTakesIsToldInOneLineAndLeavesTheCue)
{
    Rig r;
    const auto kept = r.writeFile ("kept", 1, 0.5);
    r.audioCue->setAudioFile (r.dm(), kept.getFullPathName());
    Page page (r);

    for (auto* name : { "rain.ogg", "rain.oga", "rain.flac", "notes.txt", "noextension" })
    {
        SCOPED_TRACE (name);
        // Without this the wait below would be satisfied by the warning of the previous name.
        r.prompts().warnings.clear();
        const auto chosen = kept.getSiblingFile (name);
        // The file exists, so the refusal cannot be put down to a missing file.
        chosen.replaceWithText ("not for a cue");
        r.prompts().answer = chosen;

        page.click ("selectFileButton");
        ASSERT_TRUE (pumpUntil ([&] { return ! r.prompts().warnings.isEmpty(); }));
        // Comparing the whole array also proves that there was exactly one warning.
        EXPECT_EQ (r.prompts().warnings, juce::StringArray ("Audio Cue|\"" + juce::String (name)
                                                              + "\" was not taken: audio cues play \".wav\", \".aif\" and \".aiff\" files."));
        EXPECT_EQ (r.audioCue->getAudioFileName(), kept.getFullPathName());
        EXPECT_EQ (r.audioCue->getName(), "kept");
    }

    // An offered one, in capitals too, is taken.
    const auto taken = kept.getSiblingFile ("TAKEN.WAV");
    // A copy of a playable file, so only the capitals in its name differ from what the cue has
    // already accepted.
    kept.copyFileTo (taken);
    r.prompts().answer = taken;
    r.prompts().warnings.clear();
    page.click ("selectFileButton");
    EXPECT_TRUE (pumpUntil ([&] { return r.audioCue->getAudioFileName() == taken.getFullPathName(); }));
    EXPECT_TRUE (r.prompts().warnings.isEmpty());
}

TEST_F (AudioCueSourceEditorTest, PlayStopPausesAndResumesAndFiresACueThatLostItsPlayer)
{
    Rig r;
    r.audioCue->setAudioFile (r.dm(), r.writeFile ("short", 1, 1.0).getFullPathName());
    Page page (r);
    auto& play = page.button ("playStopButton");

    page.click ("playStopButton");
    EXPECT_TRUE (pumpUntil ([&] { return play.getToggleState(); }));
    r.renderSeconds (0.3);
    // Files written without a sample function are heard as a steady 0.1 in these tests, so one
    // sample inside the file is enough to tell sound from silence.
    EXPECT_FLOAT_EQ (r.renderBlock().getSample (0, 100), 0.1f);

    page.click ("playStopButton");
    EXPECT_TRUE (pumpUntil ([&] { return ! play.getToggleState(); }));
    EXPECT_TRUE (r.audioCue->isPaused());
    const auto pausedAt = r.audioCue->getPlayPosition();
    EXPECT_EQ (soundingLength (r.renderBlock(), 0), 0);
    EXPECT_EQ (r.audioCue->getPlayPosition(), pausedAt);

    page.click ("playStopButton");
    EXPECT_TRUE (pumpUntil ([&] { return play.getToggleState(); }));
    r.renderBlock();
    // One block is 512 frames at 44100 Hz, about 11.6 ms, so the position must have moved by just
    // that much from where it paused.
    EXPECT_NEAR (r.audioCue->getPlayPosition(), pausedAt + 512.0 / 44100.0, 1.0e-9);   // from the same place

    // Played to its end, the cue lets its player go; Play then fires it in its list.
    r.renderSeconds (1.0);
    ASSERT_TRUE (pumpUntil ([&] { return r.audioCue->getPlayer() == nullptr; }));
    EXPECT_TRUE (pumpUntil ([&] { return ! play.getToggleState(); }));

    page.click ("playStopButton");
    // With no player left to resume, the click has to fire the cue, which also makes it the one
    // running cue of its list.
    EXPECT_NE (r.audioCue->getPlayer(), nullptr);
    EXPECT_EQ (r.list.getNumRunningCues(), 1);
    r.list.tick (nullptr);
    EXPECT_TRUE (r.audioCue->isPlayerActive());
    EXPECT_TRUE (pumpUntil ([&] { return play.getToggleState(); }));
    EXPECT_FLOAT_EQ (r.renderBlock().getSample (0, 100), 0.1f);
}

TEST_F (AudioCueSourceEditorTest, LoopTakesEffectAtTheNextFiringNotInTheRunningPlayback)
{
    Rig r;
    r.audioCue->setAudioFile (r.dm(), r.writeFile ("short", 1, 0.2).getFullPathName());
    Page page (r);

    page.click ("playStopButton");
    ASSERT_TRUE (r.audioCue->isPlayerActive());
    page.click ("btnLoop");
    EXPECT_TRUE (r.audioCue->isLooping());
    EXPECT_TRUE (pumpUntil ([&] { return page.button ("btnLoop").getToggleState(); }));

    // Two and a half times the file's 0.2 s, so a loop applied to the running playback would still
    // be sounding here.
    r.renderSeconds (0.5);
    EXPECT_TRUE (pumpUntil ([&] { return ! r.audioCue->isPlayerActive(); }));   // ended once

    // Fired again, it loops: still sounding after twice its length.
    r.list.fireCue (r.audioCue, false);
    r.list.tick (nullptr);
    ASSERT_TRUE (r.audioCue->isPlayerActive());
    r.renderSeconds (0.5);
    // After 0.5 s a looping 0.2 s file is about 0.1 s into its third pass, so this block lies well
    // inside the sound.
    EXPECT_FLOAT_EQ (r.renderBlock().getSample (0, 300), 0.1f);
    EXPECT_TRUE (r.audioCue->isPlayerActive());

    page.click ("btnStopOther");
    EXPECT_TRUE (r.audioCue->getStopOthers());
    EXPECT_TRUE (pumpUntil ([&] { return page.button ("btnStopOther").getToggleState(); }));
}

TEST_F (AudioCueSourceEditorTest, TheFieldsShowTheInPointAndTheEndTimeWithinTheFile)
{
    // Times are shown as minutes, seconds and hundredths: 2.5 s is "00:02:50" and 7.25 s is
    // "00:07:25".
    struct Case { bool withPlayer; double in, out; const char* start; const char* end; };
    for (auto c : { Case { true, 2.5, 12.0, "00:02:50", "00:10:00" },     // limited to the file's 10 s
                    Case { true, 0.0, 7.25, "00:00:00", "00:07:25" },
                    Case { true, 1.0, 0.0, "00:01:00", "00:10:00" },      // no out point: the file's end
                    Case { false, 0.0, 12.0, "00:00:00", "00:12:00" } })  // without a player, the out point
    {
        SCOPED_TRACE (c.start + juce::String (" ") + c.end);
        Rig r;
        const auto file = r.writeFile ("ten", 1, 10.0);

        if (c.withPlayer)
        {
            r.audioCue->setAudioFile (r.dm(), file.getFullPathName());
            // The file is opened off the message thread, and its length is needed to limit the end
            // time. The texts are read right after the page is built, so the length must be known
            // before that.
            EngineRig::waitForFile (*r.audioCue);
        }

        r.audioCue->setInPoint (c.in);
        r.audioCue->setOutPoint (c.out);
        Page page (r);

        EXPECT_EQ (page.editor.getStartField().getText(), c.start);
        EXPECT_EQ (page.editor.getEndField().getText(), c.end);
    }
}

TEST_F (AudioCueSourceEditorTest, ATimeTypedIntoStartOrEndSetsThePointWithinTheFileAndGoPlaysFromIt)
{
    // Every frame its own value: the first one heard tells where the sound starts.
    const auto frameValue = [] (int, juce::int64 frame) { return (float) (frame + 1) / 524288.0f; };

    enum class Field { start, end };
    struct Case
    {
        const char* name;
        Field field;
        double outBefore;               // the in point is 0.5 s of a 2 s file
        const char* typed;
        double in, out;
        const char* startShown;
        const char* endShown;
        double heardFrom, heardTo;      // equal: nothing heard
    };

    // Start is held to the out point, or to the file's end when the out point is 0: "1.9" becomes
    // 1.75, and "5" becomes 2.0. End is held to the in point from below, so "0:25", a quarter of a
    // second, becomes 0.5. Above, only the display is limited: "5" is stored as 5.0 but shown as
    // "00:02:00". A word or an empty text counts as 0, which for End means no out point.
    for (auto c : { Case { "a time",                Field::start, 1.75, "00:01:50", 1.5,  1.75, "00:01:50", "00:01:75", 1.5,  1.75 },
                    Case { "past the out point",    Field::start, 1.75, "1.9",      1.75, 1.75, "00:01:75", "00:01:75", 1.75, 1.75 },
                    Case { "past the file's end",   Field::start, 0.0,  "5",        2.0,  0.0,  "00:02:00", "00:02:00", 2.0,  2.0 },
                    Case { "a word",                Field::start, 1.75, "soon",     0.0,  1.75, "00:00:00", "00:01:75", 0.0,  1.75 },
                    Case { "nothing",               Field::start, 1.75, "",         0.0,  1.75, "00:00:00", "00:01:75", 0.0,  1.75 },
                    Case { "a time",                Field::end,   1.75, "00:01:25", 0.5,  1.25, "00:00:50", "00:01:25", 0.5,  1.25 },
                    Case { "past the file's end",   Field::end,   1.75, "5",        0.5,  5.0,  "00:00:50", "00:02:00", 0.5,  2.0 },
                    Case { "before the in point",   Field::end,   1.75, "0:25",     0.5,  0.5,  "00:00:50", "00:00:50", 0.5,  0.5 },
                    Case { "a word",                Field::end,   1.75, "never",    0.5,  0.0,  "00:00:50", "00:02:00", 0.5,  2.0 },
                    Case { "nothing",               Field::end,   1.75, "",         0.5,  0.0,  "00:00:50", "00:02:00", 0.5,  2.0 } })
    {
        // Both fields have cases of the same name, so the field goes in front to tell them apart.
        SCOPED_TRACE (juce::String (c.field == Field::start ? "Start, " : "End, ") + c.name);
        Rig r;
        r.audioCue->setAudioFile (r.dm(), r.writeFile ("frames", 1, 2.0, frameValue).getFullPathName());
        EngineRig::waitForFile (*r.audioCue);
        r.audioCue->setInPoint (0.5);
        r.audioCue->setOutPoint (c.outBefore);
        Page page (r);

        auto& field = c.field == Field::start ? page.editor.getStartField() : page.editor.getEndField();
        typeIntoField (field, c.typed);

        EXPECT_DOUBLE_EQ (r.audioCue->getInPoint(), c.in);
        EXPECT_DOUBLE_EQ (r.audioCue->getOutPoint(), c.out);
        EXPECT_EQ (page.editor.getStartField().getText(), c.startShown);
        EXPECT_EQ (page.editor.getEndField().getText(), c.endShown);

        // Shown so after the cue's own change message too.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (page.editor.getStartField().getText(), c.startShown);
        EXPECT_EQ (page.editor.getEndField().getText(), c.endShown);

        // GO: what is heard runs from the in point's frame to the end time's.
        r.list.goNext();
        r.list.tick (nullptr);
        // Rounded, since a product such as seconds times 44100 may fall just under the whole
        // frame. Heard from 1.5 to 1.75 s gives frame 66150 and 11025 frames.
        const auto fromFrame = (juce::int64) std::llround (c.heardFrom * 44100.0);
        const auto numHeard = (int) std::llround ((c.heardTo - c.heardFrom) * 44100.0);
        std::vector<float> heard;

        // At least 4096 frames more than expected are rendered, so that sound running on past the
        // end time is caught too.
        while ((int) heard.size() < numHeard + 4096)
        {
            const auto block = r.renderBlock();
            heard.insert (heard.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
        }

        const auto first = std::find_if (heard.begin(), heard.end(), [] (float v) { return v != 0.0f; });
        // A reverse iterator's base() points one past its element, so the distance from first to
        // last.base() counts both the first and the last sounding sample.
        const auto last = std::find_if (heard.rbegin(), heard.rend(), [] (float v) { return v != 0.0f; });

        if (numHeard == 0)
        {
            EXPECT_EQ (first, heard.end());
            continue;
        }

        // The iterator is dereferenced below, so a silent result has to end the test here.
        ASSERT_NE (first, heard.end());
        EXPECT_EQ (*first, frameValue (0, fromFrame));
        EXPECT_EQ (std::distance (first, last.base()), numHeard);
        // The first value, the length and the last value together fix the range: for 1.5 to 1.75 s
        // the last frame is 66150 + 11025 - 1 = 77174.
        EXPECT_EQ (*(last.base() - 1), frameValue (0, fromFrame + numHeard - 1));
    }
}

TEST_F (AudioCueSourceEditorTest, ACueThatPlayedToTheEndOfItsFileKeepsItsEndTimeAndHoldsATypedStartToIt)
{
    // Played to the file's end, the cue lets its player go: the end is still the file's.
    Rig r;
    r.audioCue->setAudioFile (r.dm(), r.writeFile ("two", 1, 2.0).getFullPathName());
    EngineRig::waitForFile (*r.audioCue);
    r.audioCue->setInPoint (0.5);
    Page page (r);
    EXPECT_EQ (page.editor.getEndField().getText(), "00:02:00");

    r.list.goNext();
    r.list.tick (nullptr);
    // Only 1.5 s lie between the in point and the file's end, so 2 s is enough to finish.
    r.renderSeconds (2.0);
    ASSERT_TRUE (pumpUntil ([&] { return r.audioCue->getPlayer() == nullptr; }));
    // Gives the page time to refresh after the player has gone, which is when the end time could
    // be lost.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (page.editor.getEndField().getText(), "00:02:00");
    // In milliseconds, from the in point to the end: 2.0 - 0.5 s.
    EXPECT_EQ (r.audioCue->getDuration(), 1500);

    // The limit of 2 s has to come from the remembered length, as the cue has no player now. Start
    // then equals the end, which leaves a duration of 0.
    typeIntoField (page.editor.getStartField(), "5");
    EXPECT_DOUBLE_EQ (r.audioCue->getInPoint(), 2.0);
    EXPECT_EQ (page.editor.getStartField().getText(), "00:02:00");
    EXPECT_EQ (page.editor.getEndField().getText(), "00:02:00");
    EXPECT_EQ (r.audioCue->getDuration(), 0);

    typeIntoField (page.editor.getStartField(), "1");
    EXPECT_EQ (r.audioCue->getDuration(), 1000);
}

TEST_F (AudioCueSourceEditorTest, AFileThatIsGoneShowsNoAudioFileSelectedAndKeepsItsPath)
{
    Rig r;
    const auto file = r.writeFile ("gone", 1, 1.0);
    r.audioCue->setAudioFile (r.dm(), file.getFullPathName());
    Page page (r);
    EXPECT_EQ (page.pathLabel().getText(), file.getFullPathName());

    ASSERT_TRUE (file.deleteFile());
    // Stands in for an edit of the cue: its change message makes the page look at the file again.
    r.audioCue->edited();
    EXPECT_TRUE (pumpUntil ([&] { return page.pathLabel().getText() == "No Audio File Selected"; }));
    // Only the label changes. The cue keeps the path.
    EXPECT_EQ (r.audioCue->getAudioFileName(), file.getFullPathName());
}

TEST_F (AudioCueSourceEditorTest, APageWhoseCueIsGoneChangesNothing)
{
    Rig r;
    r.prompts().answer = r.writeFile ("late", 1, 1.0);
    Page page (r);
    // Posted but not delivered, so that the cue can be deleted while the click is still on its
    // way.
    page.button ("selectFileButton").triggerClick();
    r.list.removeSubCueObject (r.audioCue, true);   // deleted before the chooser's message arrives
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_TRUE (r.prompts().asked.isEmpty());
    // These handlers run with no cue behind the page. Getting through them without a crash is part
    // of what is tested.
    page.click ("playStopButton");
    page.click ("btnLoop");
    page.editor.getThumbnail().mouseDown (mouseEvent (page.editor.getThumbnail(), { 100, 60 }, { 100, 60 }));
    EXPECT_EQ (page.pathLabel().getText(), "No Audio File Selected");
}
