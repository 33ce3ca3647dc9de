#pragma once

#include "cues/CueAction.h"

/** Carries a text and does nothing when it runs: it marks a place in a cue list, its
    waits still counted. The text is also its default name, so a comment cue without a
    name is listed under its text. Message thread.
*/
class CommentCue  : public CueAction
{
public:
    CommentCue();
    ~CommentCue() override;

    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    void setDefaultName() override;

    const juce::String& getComment() const noexcept     { return comment; }
    /** Sets the text and the default name alike. */
    void setComment (const juce::String& text);

private:
    juce::String comment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommentCue)
};
