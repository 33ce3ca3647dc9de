#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <memory>

class MidiLearnerSender;

/** Something that learns a MIDI message: a key zone, the editor of a cue's MIDI
    trigger or of a MIDI send cue. startLearning() attaches it to a sender; the
    first suitable message is stored by the sender's thread through
    offerMessage(), and messageLearned() then runs on the message thread.

    acceptsMessage() runs on the MIDI input thread or the audio thread: it must
    neither block nor allocate. Everything else belongs to the message thread.
    A class that overrides acceptsMessage() calls stopLearning() in its own
    destructor, so that no other thread is inside the override while it goes.
*/
class MidiLearnerObject : public juce::ChangeListener
{
public:
    /** The button that shows a running learn. The engine knows buttons only
        through this; startLearning() wraps any framework button in one. */
    struct LearnButton
    {
        virtual ~LearnButton() = default;
        virtual juce::String getText() const = 0;
        virtual void setText (const juce::String&) = 0;
        virtual void setToggledOn (bool) = 0;       // without notification
    };

    MidiLearnerObject() = default;
    ~MidiLearnerObject() override;

    /** Called back with the message once a learn has ended: the message just
        learned, or the one held before when the ending message was refused. */
    virtual void messageLearned (juce::MidiMessage message, int mode) = 0;

    /** Whether this learner can use the message. MIDI input or audio thread. */
    virtual bool acceptsMessage (const juce::MidiMessage& message)     { return true; }

    /** Attaches this learner to the sender (none: no learn, only the button
        shows it) and shows "Listening.." on the button. */
    void startLearning (MidiLearnerSender* sender, int mode, std::unique_ptr<LearnButton> button = nullptr);

    /** The same for a framework button (or anything with its text and toggle
        calls); a button deleted meanwhile is left alone. */
    template <typename ButtonType>
    void startLearning (MidiLearnerSender* sender, int mode, ButtonType* button)
    {
        startLearning (sender, mode, button != nullptr ? std::make_unique<ButtonAdapter<ButtonType>> (*button)
                                                       : std::unique_ptr<LearnButton>());
    }

    void stopLearning();

    /** Stores the message and mode when acceptsMessage() takes it. */
    bool offerMessage (const juce::MidiMessage& message, int mode);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    template <typename ButtonType>
    struct ButtonAdapter final : LearnButton
    {
        explicit ButtonAdapter (ButtonType& b) : button (&b) {}

        juce::String getText() const override              { return button != nullptr ? button->getButtonText() : juce::String(); }
        void setText (const juce::String& t) override      { if (button != nullptr) button->setButtonText (t); }
        void setToggledOn (bool on) override               { if (button != nullptr) button->setToggleState (on, juce::dontSendNotification); }

        typename ButtonType::template SafePointer<ButtonType> button;
    };

    void restoreButton();

    juce::MidiMessage learnedMessage;     // written by the sender's thread during a learn
    int learnedMode = 0;
    std::unique_ptr<LearnButton> learnButton;
    juce::String savedButtonText;
    juce::WeakReference<MidiLearnerSender> sender;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnerObject)
};
