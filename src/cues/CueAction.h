#pragma once

#include "cues/Cue.h"

/** The base of every cue kind that acts on the rig (every kind but the group and the
    list): it makes the fade time settable, gives the kinds a fade preparation hook that
    runs when the cue is fired, and the step rule of the fading kinds.

    A kind derives from it (or from PluginCueAction), overrides clone() to make an
    instance of its own kind and fills it with copyStateTo(). Never made by the cue
    factory itself. Message thread.
*/
class CueAction  : public Cue
{
public:
    explicit CueAction (int typeId);
    ~CueAction() override;

    juce::int64 getDuration() const override            { return getFadeTime(); }
    std::unique_ptr<Cue> clone() const override;
    void prepareToFire (DataModule* dataModule) override;
    void setDefaultName() override;

    virtual void setFadeTime (juce::int64 milliseconds);

    /** Captures the kind's start values and steps at the moment the cue is fired,
        before its pre-wait. The base has nothing to capture. */
    virtual void prepareFade (DataModule* dataModule);

    /** Writes this cue into a "tempTree" and reads it into the target with a new uid. */
    void copyStateTo (Cue& target) const;

    /** The per-tick increment towards the target: 0 when the values are equal, the
        target itself with no fade time, else the difference over the fade's whole
        ticks (single precision). A fade under one tick gives an infinite step, which
        the kinds stop at the target. */
    double computeFadeStep (double target, double current) const;

    double getFadeStep() const noexcept                 { return fadeStep; }

protected:
    double fadeStep = 0.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueAction)
};
