#pragma once

#include "cues/Cue.h"

#include <memory>
#include <vector>

/** A cue that holds other cues, groups among them, in order. Message thread. */
class CueGroup  : public Cue
{
public:
    CueGroup() = default;
    ~CueGroup() override;

    /** Appends the cue and returns it. */
    Cue* addCue (std::unique_ptr<Cue> cue);
    int getNumCues() const noexcept                 { return (int) cues.size(); }
    Cue* getCue (int index) const;

    /** Depth first through the cues and their groups: the first cue whose number is
        the text; none when no cue has it. */
    Cue* findCueByNumber (const juce::String& cueNumber) const;

private:
    std::vector<std::unique_ptr<Cue>> cues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueGroup)
};

//==============================================================================
/** One cue list of the project, known by its number text ("ListNumber"). It keeps the
    cue fired last (the current cue) and the cue that fires next. Message thread. */
class CueList  : public CueGroup
{
public:
    CueList() = default;
    ~CueList() override;

    void setListNumber (const juce::String& newNumber)  { listNumber = newNumber; }
    const juce::String& getListNumber() const noexcept  { return listNumber; }

    /** Fires the cue, which becomes the current cue; with advance the cue after it
        becomes the next one, without it the next cue stays where it is. A cue not in
        this list is not fired. */
    void fireCue (Cue* cue, bool advance);

    Cue* getCurrentCue() const noexcept             { return current.get(); }
    Cue* getNextCue() const noexcept                { return next.get(); }
    void setNextCue (Cue* cue)                      { next = cue; }

private:
    bool contains (const Cue* cue) const;
    Cue* cueAfter (const Cue* cue) const;

    juce::String listNumber;
    juce::WeakReference<Cue> current, next;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueList)
};
