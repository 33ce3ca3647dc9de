#pragma once

#include "cues/Cue.h"

#include <memory>
#include <vector>

/** A cue that owns an ordered list of child cues, groups among them; a cue list is
    one too. Firing a group fires its children by its group mode; the group then runs
    them every tick until none is active. A child in its post-wait holds back the
    children after it.

    A cue that enters the tree of a list brings its active MIDI triggers into that
    list's trigger list, and takes them out again (and leaves the list's running cues)
    when it leaves, whether it is moved, copied in, loaded or deleted.

    Message thread only.
*/
class CueGroup  : public Cue
{
public:
    CueGroup();
    ~CueGroup() override;

    bool needsRepaint() override;
    bool isGroup() const override                       { return true; }
    int getNumSubCues() const override                  { return (int) children.size(); }
    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    void prepareToFire (DataModule* dataModule) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;

    /** True for a group in a list, false for the list itself. */
    virtual bool isSubGroup() const                     { return true; }

    /** True: "Step in to group" (firing fires only the children that are not groups;
        the list steps into the child groups one by one). False: "Fire all cues in the
        group". */
    void setGroupMode (bool stepIntoGroup);
    bool getGroupMode() const noexcept                  { return groupMode; }

    /** Inserts the cue at the index (appends for a negative one; a cue already here is
        not inserted again). With autoNumber a cue that has a number gets the index as
        its number, behind this group's number and a "." when the group has one.
        Returns the cue. */
    Cue* addSubCue (std::unique_ptr<Cue> cue, int index, bool autoNumber);

    /** Takes the child out; without deleteIt the caller owns it from then on (returned),
        otherwise it is deleted. An index outside the children removes nothing. */
    std::unique_ptr<Cue> removeSubCue (int index, bool deleteIt);
    std::unique_ptr<Cue> removeSubCueObject (Cue* cue, bool deleteIt);

    Cue* getSubCue (int index) const;
    int indexOfSubCue (const Cue* cue) const;
    /** The first direct child with the uid; none for uid 0. */
    Cue* getSubCueWithUid (juce::uint32 uid) const;
    int indexOfCueWithUid (juce::uint32 uid) const;

    /** Depth first, pre-order: the first cue whose number is exactly the text. */
    Cue* findCueByNumber (const juce::String& cueNumber) const;

    /** A new group numbered from its place, inserted after the child at index. */
    CueGroup* createSubGroup (int index);

private:
    void enterTree (Cue& cue);
    void leaveTree (Cue& cue);

    std::vector<std::unique_ptr<Cue>> children;
    bool groupMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueGroup)
};
