/*
 * Puts an audio cue's source settings on a page and carries edits back to the cue. User input
 * reaches the cue through buttonClicked, labelTextChanged and useChosenFile; updateFromCue brings
 * the cue's state back into the controls, without notifications, so a refresh does not count as
 * input. Showing the path is a small asynchronous exchange: showPath starts a file check,
 * pathChecked takes its answer, and pathShown, pathCheck and checkAgain decide which answer still
 * matters. Callbacks that run later hold a SafePointer, as the page may be closed before they
 * come.
 */
#include "cueui/AudioCueSourceEditor.h"

#include "app/DataModule.h"
#include "cues/AudioCue.h"
#include "cues/AudioCueEngine.h"
#include "cues/AudioCuePlayer.h"
#include "cueui/TimecodeEditor.h"
#include "engine/UserPrompts.h"
#include "ui/CorvaneIcons.h"
#include "ui/IconButton.h"

#include <cmath>
#include <optional>

namespace
{
    const juce::Colour playColour (143, 233, 84);
    const juce::Colour stopColour (255, 10, 123);
    const juce::Colour fieldBackground (0xffe1e1e1);

    std::unique_ptr<juce::Label> makeLabel (const juce::String& text, bool isTimeField)
    {
        auto label = std::make_unique<juce::Label> ("new label", text);
        label->setFont (juce::Font (15.0f, juce::Font::plain));
        label->setJustificationType (juce::Justification::centredLeft);
        // A single click opens a time field. The last argument, false, means that leaving the
        // field keeps the typed text rather than dropping it.
        label->setEditable (isTimeField, isTimeField, false);
        label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label->setColour (juce::TextEditor::backgroundColourId,
                          isTimeField ? fieldBackground : juce::Colours::transparentBlack);
        return label;
    }

    juce::String secondsText (double seconds)
    {
        // To the nearest millisecond: a typed 1:13 is held as 1.13 s, a hair below 1130 ms.
        return formatCueTime ((juce::int64) std::llround (seconds * 1000.0));
    }

    /** Where the cue's sound ends, once that is known: at its out point, or at the end
        of its file. */
    std::optional<double> findKnownEndTime (const AudioCue& cue)
    {
        // With neither an out point nor a file length there is no limit yet. Empty says so; an end
        // of 0 would force each typed in point down to 0.
        if (cue.getOutPoint() > 0.0 || cue.getFileLength().has_value())
            return cue.getEndTimeSeconds();

        return {};
    }

    /** A typed in point: not before the file's start, nor past the end time. */
    double limitTypedInPoint (const AudioCue& cue, double seconds)
    {
        // With an end time of 10 s, -3 becomes 0 and 12 becomes 10; with no known end, 12 stays
        // 12.
        const auto in = juce::jmax (0.0, seconds);
        const auto end = findKnownEndTime (cue);
        return end.has_value() ? juce::jmin (in, *end) : in;
    }

    /** A typed out point: 0 or less is the file's end, as the end marker and the project
        file have it; otherwise not before the in point. One past the file's end is kept,
        while the end time stays the file's end. */
    double limitTypedOutPoint (const AudioCue& cue, double seconds)
    {
        // With the in point at 2 s, a typed 1.5 becomes 2, while 0 stays 0 and is not raised to
        // the in point.
        return seconds <= 0.0 ? 0.0 : juce::jmax (seconds, cue.getInPoint());
    }
}

AudioCueSourceEditor::AudioCueSourceEditor (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    selectFileButton = std::make_unique<juce::TextButton> ("selectFileButton");
    selectFileButton->setButtonText (TRANS ("Audio File"));
    selectFileButton->setTooltip (TRANS ("Click to select audio file to play"));
    selectFileButton->addListener (this);
    addAndMakeVisible (*selectFileButton);

    filePathLabel = makeLabel ({}, false);
    filePathLabel->setName ("filePathLabel");
    filePathLabel->setTooltip (TRANS ("The path to the file to play"));
    addAndMakeVisible (*filePathLabel);

    playStopButton = std::make_unique<IconButton> ("Play/Stop", TRANS ("Play/Stop"));
    playStopButton->setName ("playStopButton");
    {
        const auto play = CorvaneIcons::createDrawable (CorvaneIcons::Id::play, playColour);
        const auto stop = CorvaneIcons::createDrawable (CorvaneIcons::Id::pause, stopColour);
        playStopButton->setImages (play.get(), stop.get(), stop.get());
    }
    // Playing shows the bars, not a differently coloured button.
    playStopButton->setColour (IconButton::backgroundOnColourId, findColour (IconButton::backgroundColourId, true));
    playStopButton->addListener (this);
    addAndMakeVisible (*playStopButton);

    audioCueThumbnail = std::make_unique<AudioCueThumbnail> (cueToEdit, dm);
    audioCueThumbnail->setName ("audioCueThumbnail");
    addAndMakeVisible (*audioCueThumbnail);

    startLabel = makeLabel (TRANS ("Start:"), false);
    addAndMakeVisible (*startLabel);
    endLabel = makeLabel (TRANS ("End:"), false);
    addAndMakeVisible (*endLabel);

    startField = makeLabel ("00:00:00", true);
    startField->addListener (this);
    addAndMakeVisible (*startField);
    endField = makeLabel ("00:00:00", true);
    endField->addListener (this);
    addAndMakeVisible (*endField);

    btnLoop = std::make_unique<juce::ToggleButton> (TRANS ("Loop"));
    btnLoop->setName ("btnLoop");
    btnLoop->addListener (this);
    addAndMakeVisible (*btnLoop);

    btnStopOther = std::make_unique<juce::ToggleButton> (TRANS ("Stop Other Cues"));
    btnStopOther->setName ("btnStopOther");
    btnStopOther->setTooltip (TRANS ("Stop all other sounds playing before starting this."));
    btnStopOther->addListener (this);
    addAndMakeVisible (*btnStopOther);

    // Done after the children exist: setSize leads to resized, which uses them without null
    // checks, and so does updateFromCue.
    setSize (600, 400);
    updateFromCue();
}

AudioCueSourceEditor::~AudioCueSourceEditor()
{
    selectFileButton.reset();
    filePathLabel.reset();
    playStopButton.reset();
    audioCueThumbnail.reset();
    startLabel.reset();
    endLabel.reset();
    startField.reset();
    endField.reset();
    btnLoop.reset();
    btnStopOther.reset();
}

AudioCue* AudioCueSourceEditor::getAudioCue() const
{
    return dynamic_cast<AudioCue*> (cue.get());
}

void AudioCueSourceEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    playStopButton->setBounds (7, 3, 26, 26);
    selectFileButton->setBounds (41, 4, 107, 24);
    filePathLabel->setBounds (161, 4, w - 214, 24);
    startLabel->setBounds (0, 32, 48, 24);
    startField->setBounds (40, 32, 80, 24);
    endLabel->setBounds (120, 32, 40, 24);
    endField->setBounds (152, 32, 80, 24);
    // The two toggles keep to the right edge: Loop ends at w - 131, where Stop Other Cues begins,
    // and that one ends at w - 8.
    btnLoop->setBounds (w - 193, 32, 62, 24);
    btnStopOther->setBounds (w - 131, 32, 123, 24);
    audioCueThumbnail->setBounds (4, 59, w - 8, h - 59);
}

void AudioCueSourceEditor::updateFromCue()
{
    if (auto* audioCue = getAudioCue())
    {
        showPath (audioCue->getAudioFileName());

        // On while the player is active and not paused; buttonClicked uses the same test, so the
        // picture matches what a click will do.
        playStopButton->setToggleState (audioCue->isPlayerActive() && ! audioCue->isPaused(), juce::dontSendNotification);
        endField->setText (secondsText (audioCue->getEndTimeSeconds()), juce::dontSendNotification);
        startField->setText (secondsText (audioCue->getInPoint()), juce::dontSendNotification);
        btnLoop->setToggleState (audioCue->isLooping(), juce::dontSendNotification);
        btnStopOther->setToggleState (audioCue->getStopOthers(), juce::dontSendNotification);
    }

    // Called without an audio cue as well, since updateSource does its own checks.
    audioCueThumbnail->updateSource();
}

void AudioCueSourceEditor::labelTextChanged (juce::Label* label)
{
    auto* audioCue = getAudioCue();

    if (audioCue == nullptr || (label != startField.get() && label != endField.get()))
        return;

    // The parser gives milliseconds, the cue takes seconds: 1130 becomes 1.13.
    const auto seconds = (double) parseTypedCueTime (label->getText()) / 1000.0;

    if (label == startField.get())
        audioCue->setInPoint (limitTypedInPoint (*audioCue, seconds));
    else
        audioCue->setOutPoint (limitTypedOutPoint (*audioCue, seconds));

    audioCue->edited();
    updateFromCue();   // the field shows what the cue took, not what was typed
}

void AudioCueSourceEditor::showPath (const juce::String& path)
{
    const auto noFile = TRANS ("No Audio File Selected");

    // An empty or relative path cannot be asked about, so it shows as no file at once. Dropping
    // pathCheck makes an answer still on its way for the earlier path go unused.
    if (! juce::File::isAbsolutePath (path))
    {
        pathShown = path;
        pathCheck.reset();
        filePathLabel->setText (noFile, juce::dontSendNotification);
        return;
    }

    if (path != pathShown)
    {
        // A new path gives up the running check, so the pending test below holds back only
        // repeated checks of the same path. For an unchanged path the label keeps the last answer
        // while it is asked again, and so does not flicker.
        pathShown = path;
        pathCheck.reset();
        filePathLabel->setText (path, juce::dontSendNotification);   // until the answer says otherwise
    }

    // One check at a time; a change meanwhile asks again when it comes back.
    if (pathCheck != nullptr && pathCheck->getState() == FileIdentityCheck::Request::State::pending)
    {
        // Updates may come many times while a slow share is being asked; they add up to one
        // repeat.
        checkAgain = true;
        return;
    }

    auto* engine = getDataModule() != nullptr ? getDataModule()->getAudioCueEngine() : nullptr;

    if (engine == nullptr)
        return;

    checkAgain = false;
    pathCheck = engine->getIdentityCheck().check (path, [page = juce::Component::SafePointer<AudioCueSourceEditor> (this)]
                                                        (const std::shared_ptr<FileIdentityCheck::Request>& request)
                                                        {
                                                            if (page != nullptr)
                                                                page->pathChecked (request);
                                                        });
    // Takes an answer that is already there when check returns; a request still pending passes
    // through without effect.
    pathChecked (pathCheck);
}

void AudioCueSourceEditor::pathChecked (const std::shared_ptr<FileIdentityCheck::Request>& request)
{
    // Only the request held in pathCheck counts. If path A was left for B and then chosen again,
    // an answer to an earlier request for A is ignored.
    if (request == nullptr || request != pathCheck || request->getPath() != pathShown)
        return;

    // A file system that does not answer leaves the path shown: the file is not known to be gone.
    if (request->getState() == FileIdentityCheck::Request::State::answered)
    {
        const auto& found = request->getFound();
        // A folder, or anything else that is not a regular file, reads as no file too.
        filePathLabel->setText (found.isValid() && found.isRegularFile ? pathShown : TRANS ("No Audio File Selected"),
                                juce::dontSendNotification);
    }

    // The exchange clears the flag before showPath runs, so remembered changes lead to one new
    // check and not to a loop. A check that ended without an answer also gets its repeat.
    if (request->getState() != FileIdentityCheck::Request::State::pending && std::exchange (checkAgain, false))
        showPath (pathShown);
}

void AudioCueSourceEditor::buttonClicked (juce::Button* button)
{
    auto* audioCue = getAudioCue();

    if (audioCue == nullptr)
        return;

    if (button == selectFileButton.get())
    {
        // Asked from a message of its own: the click is over before the chooser opens.
        juce::MessageManager::callAsync ([page = juce::Component::SafePointer<AudioCueSourceEditor> (this)]
        {
            if (page != nullptr)
                page->chooseFile();
        });
    }
    else if (button == btnLoop.get())
    {
        // Flips the cue's own value instead of copying the button's state, so the cue decides what
        // the next state is.
        audioCue->setLooping (! audioCue->isLooping());
    }
    else if (button == btnStopOther.get())
    {
        audioCue->setStopOthers (! audioCue->getStopOthers());
    }
    else if (button == playStopButton.get())
    {
        // Idle or paused goes to play, sounding goes to pause. The player is fetched and tested,
        // as the cue may have none.
        if (! audioCue->isPlayerActive() || audioCue->isPaused())
            audioCue->play();
        else if (auto* player = audioCue->getPlayer())
            player->pause();
    }
}

void AudioCueSourceEditor::chooseFile()
{
    if (getAudioCue() == nullptr || dataModule == nullptr)
        return;

    const juce::Component::SafePointer<AudioCueSourceEditor> page (this);
    dataModule->getUserPrompts().chooseFileToOpenAsync (TRANS (chooserTitle),
                                                        juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                        chooserPatterns, [page] (const juce::File& file)
    {
        // The chooser shows without waiting: the page or its cue may have gone meanwhile.
        if (page == nullptr || file == juce::File())
            return;

        // The pointer vouches for the page alone; useChosenFile looks up the cue again before
        // using it.
        page->useChosenFile (file);
    });
}

void AudioCueSourceEditor::useChosenFile (const juce::File& file)
{
    auto* audioCue = getAudioCue();

    if (audioCue == nullptr || dataModule == nullptr)
        return;

    const auto path = file.getFullPathName();

    // Tested here too, not left to the chooser's patterns, since this method is public and takes a
    // file from any caller.
    if (! AudioCue::isOfferedSoundFile (path))
    {
        dataModule->getUserPrompts().showNotice (AudioCue::refusedFilesTitle, AudioCue::describeRefusedFiles ({ path }));
        return;
    }

    audioCue->setAudioFile (dataModule, path);
}
