/*
 * Edits a tempo change cue through four text fields, and writes a field back only after the user
 * has changed it. updateFromCue copies the cue's values into the fields and notes in fieldStates
 * the text each one then shows. Later change messages are compared with that note, which separates
 * the user's typing from the page's own writes. On Return, textEditorReturnKeyPressed asks
 * isChangedByUser and sends the one field to its setter on the cue.
 */
#include "cueui/TempoCueContent.h"

#include "cues/TempoChangeCue.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

#include <cmath>
#include <limits>

namespace
{
    void setUpField (juce::TextEditor& field, const juce::String& componentName, const juce::String& text)
    {
        field.setName (componentName);
        field.setMultiLine (false);
        field.setReturnKeyStartsNewLine (false);
        field.setReadOnly (false);
        field.setScrollbarsShown (false);
        field.setCaretVisible (true);
        field.setPopupMenuEnabled (true);
        field.setText (text, juce::dontSendNotification);
    }

    void setUpLabel (juce::Label& label, const juce::String& componentName, const juce::String& text, float fontHeight)
    {
        label.setName (componentName);
        label.setText (text, juce::dontSendNotification);
        label.setFont (OrvelleLookAndFeel::makeFont (fontHeight));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
        label.setColour (juce::Label::textColourId, ThemeColours::text);
    }

    /** The whole number the text starts with (blanks skipped, optional sign; none is
        0), held at the limits of an int instead of wrapping round. */
    int readWholeNumber (const juce::String& text)
    {
        using Limits = std::numeric_limits<int>;
        auto p = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        juce::int64 value = 0;

        // The value stops at 2147483648, one more than the largest int, so that a minus sign can
        // still reach the smallest int. At that size the next step of times 10 plus a digit is far
        // from overflowing 64 bits.
        for (; p.isDigit(); ++p)
            value = juce::jmin (value * 10 + (*p - '0'), (juce::int64) Limits::max() + 1);

        // "99999999999" gives 2147483647 and "-99999999999" gives -2147483648.
        return (int) juce::jlimit ((juce::int64) Limits::min(), (juce::int64) Limits::max(), negative ? -value : value);
    }
}

TempoCueContent::TempoCueContent (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    setUpField (editFadeTime, "editFadeTime", {});
    addAndMakeVisible (editFadeTime);
    setUpLabel (labelFadeTime, "labelFadeTime", TRANS ("Fade Time:"), 15.0f);
    addAndMakeVisible (labelFadeTime);
    setUpField (editTempo, "editTempo", TRANS ("120.0"));
    addAndMakeVisible (editTempo);
    setUpLabel (labelTempo, "labelTempo", TRANS ("New Tempo:"), 15.0f);
    addAndMakeVisible (labelTempo);
    setUpField (editTimeSignUpper, "editTimeSignUpper", TRANS ("4"));
    addAndMakeVisible (editTimeSignUpper);
    setUpLabel (labelSignature, "labelTempo", TRANS ("Signature:"), 15.0f);
    addAndMakeVisible (labelSignature);
    setUpField (editTimeSignLower, "editTimeSignLower", TRANS ("4"));
    addAndMakeVisible (editTimeSignLower);
    setUpLabel (labelTimesignDevider, "labelTimesignDevider", TRANS ("/"), 20.0f);
    addAndMakeVisible (labelTimesignDevider);

    // Notes the texts the fields start with. When the cue is not a tempo change cue, updateFromCue
    // returns early, and these are then the states the fields keep.
    for (auto* field : getFields())
    {
        field->addListener (this);
        fieldStates[field].shownText = field->getText();
    }

    setSize (600, 400);
    updateFromCue();
}

TempoCueContent::~TempoCueContent()
{
    for (auto* field : getFields())
        field->removeListener (this);
}

void TempoCueContent::paint (juce::Graphics&)
{
}

void TempoCueContent::resized()
{
    editFadeTime.setBounds (11, 69, 115, 24);
    labelFadeTime.setBounds (3, 45, 150, 24);
    editTempo.setBounds (11, 21, 115, 24);
    labelTempo.setBounds (3, -3, 150, 24);
    editTimeSignUpper.setBounds (141, 21, 53, 24);
    labelSignature.setBounds (133, -3, 150, 24);
    editTimeSignLower.setBounds (210, 21, 53, 24);
    labelTimesignDevider.setBounds (192, 21, 23, 24);
}

std::array<juce::TextEditor*, 4> TempoCueContent::getFields() noexcept
{
    return { { &editFadeTime, &editTempo, &editTimeSignLower, &editTimeSignUpper } };
}

// Null when there is no cue or it is of another class; the callers then leave both the fields and
// the cue alone.
TempoChangeCue* TempoCueContent::getTempoCue() const
{
    return dynamic_cast<TempoChangeCue*> (cue.get());
}

void TempoCueContent::show (juce::TextEditor& field, const juce::String& text, juce::NotificationType notification)
{
    // A text editor posts its change message rather than calling its listeners at once, so the
    // state set on the next line is in place before textEditorTextChanged sees the new text.
    field.setText (text, notification == juce::sendNotification);
    fieldStates[&field] = { text, false };
}

bool TempoCueContent::isChangedByUser (juce::TextEditor& field) const
{
    const auto state = fieldStates.find (&field);

    if (state == fieldStates.end())
        return false;

    // The change message of an edit can still be on its way.
    return state->second.editedByUser || field.getText() != state->second.shownText;
}

void TempoCueContent::textEditorTextChanged (juce::TextEditor& field)
{
    // The page's own writes come back here too, with the text it wrote.
    const auto state = fieldStates.find (&field);

    // The mark stays set when the user types the old text back in. With a tempo of 120.04 shown as
    // 120.0, changing the text and then restoring it makes Return store 120.0.
    if (state != fieldStates.end() && field.getText() != state->second.shownText)
        state->second.editedByUser = true;
}

void TempoCueContent::updateFromCue()
{
    auto* tempoCue = getTempoCue();

    if (tempoCue == nullptr)
        return;

    // The field itself keeps the exact time; the page notes only what it showed.
    editFadeTime.showTime (tempoCue->getDuration(), true);
    // The text is read back from the field, so that the note matches what showTime wrote. It has
    // to be set before the posted change message arrives, or the page's own write would count as
    // an edit.
    fieldStates[&editFadeTime] = { editFadeTime.getText(), false };
    // Halves round away from zero: 90.25 shows as 90.3.
    const auto shownTempo = std::round ((double) tempoCue->getTempo() * 10.0) / 10.0;
    show (editTempo, juce::String (shownTempo, 1), juce::dontSendNotification);
    show (editTimeSignLower, juce::String (tempoCue->getTimeSigLower()), juce::dontSendNotification);
    show (editTimeSignUpper, juce::String (tempoCue->getTimeSigUpper()), juce::dontSendNotification);
}

// Commits the one field that was passed in. The edited mark is not cleared here but when
// updateFromCue next writes the fields.
void TempoCueContent::textEditorReturnKeyPressed (juce::TextEditor& field)
{
    auto* tempoCue = getTempoCue();

    if (tempoCue == nullptr || ! isChangedByUser (field))
        return;

    const auto text = field.getText();

    if (&field == &editFadeTime)
    {
        // getTime returns the exact stored time if the text is again as it was shown, and
        // otherwise the typed time held between 0 and maxTypedCueTime.
        tempoCue->setFadeTime (editFadeTime.getTime());
    }
    else if (&field == &editTempo)
    {
        // The setter refuses what is not a finite tempo of at least 1.
        tempoCue->setTempo (text.getFloatValue());
    }
    else if (&field == &editTimeSignLower)
    {
        // Text without a leading number arrives here as 0.
        tempoCue->setTimeSigLower (readWholeNumber (text));
    }
    else if (&field == &editTimeSignUpper)
    {
        tempoCue->setTimeSigUpper (readWholeNumber (text));
    }
}
