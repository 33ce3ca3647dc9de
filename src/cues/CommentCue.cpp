/*
 * Keeps a text with the cue and uses it as the default name too, with no step of its own, so the
 * base class's runStep ends the action in one tick.
 */
#include "cues/CommentCue.h"

#include "cues/CueFactory.h"
#include "cues/RecallCueIdentifiers.h"

CommentCue::CommentCue()
    : CueAction (CueFactory::commentCue)
{
}

CommentCue::~CommentCue() = default;

std::unique_ptr<Cue> CommentCue::clone() const
{
    auto copy = std::make_unique<CommentCue>();
    copyStateTo (*copy);
    return copy;
}

void CommentCue::saveToTree (juce::ValueTree& tree) const
{
    CueAction::saveToTree (tree);
    tree.setProperty (IDs::Comment, comment, nullptr);
}

void CommentCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    CueAction::loadFromTree (tree, freshUid);
    comment = tree.getProperty (IDs::Comment).toString();
}

void CommentCue::setDefaultName()
{
    setDefaultNameText (comment);
}

void CommentCue::setComment (const juce::String& text)
{
    comment = text;
    // Both strings are set before edited(), so listeners never see the new text beside the old
    // name.
    setDefaultNameText (text);
    edited();
}
