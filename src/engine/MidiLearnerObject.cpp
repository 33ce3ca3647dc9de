/*
 * Runs the learner's side of a MIDI learn. Starting attaches it to a sender and marks a button;
 * the sender then stores an accepted message through offerMessage(), and its change message ends
 * the learn and passes the stored message to messageLearned(). Stopping and destruction both
 * detach from the sender, if that still exists.
 */
#include "engine/MidiLearnerObject.h"

#include "engine/MidiLearnerSender.h"

MidiLearnerObject::~MidiLearnerObject()
{
    if (auto* s = sender.get())
        s->detachLearner (this);

    sender = nullptr;
}

void MidiLearnerObject::startLearning (MidiLearnerSender* newSender, int mode, std::unique_ptr<LearnButton> button)
{
    if (newSender != nullptr)
        newSender->attachLearner (this, mode);

    sender = newSender;

    // Must come before the new button's text is saved: restarting on a button that still shows
    // "Listening.." would otherwise save that as its own text.
    restoreButton();

    learnButton = std::move (button);

    if (learnButton != nullptr)
    {
        learnButton->setToggledOn (true);
        savedButtonText = learnButton->getText();
        learnButton->setText ("Listening..");
    }
}

void MidiLearnerObject::stopLearning()
{
    if (auto* s = sender.get())
        s->detachLearner (this);

    sender = nullptr;
    restoreButton();
    learnButton.reset();
}

void MidiLearnerObject::restoreButton()
{
    if (learnButton != nullptr)
    {
        learnButton->setToggledOn (false);
        learnButton->setText (savedButtonText);
    }
}

bool MidiLearnerObject::offerMessage (const juce::MidiMessage& message, int mode)
{
    if (! acceptsMessage (message))
        return false;

    learnedMessage = message;
    learnedMode = mode;
    return true;
}

void MidiLearnerObject::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != nullptr)
        source->removeAllChangeListeners();

    stopLearning();
    sender = nullptr;

    // Last: the learner may delete itself when it hears the result.
    messageLearned (learnedMessage, learnedMode);
}
