#pragma once

// Firing a cue kind on its own, tick by tick, as its list's tick does.

#include "cues/Cue.h"

namespace CueRunning
{
    /** Fires the cue and runs ticks until its action is done; the ticks it took, or -1
        when it took more than the limit. */
    inline int fireAndRun (Cue& cue, DataModule* dataModule, int maxTicks = 200)
    {
        cue.prepareToFire (dataModule);

        for (int tick = 1; tick <= maxTicks; ++tick)
        {
            cue.advance (nullptr, dataModule);

            if (cue.isActionDone())
                return tick;
        }

        return -1;
    }

    /** A cue's tree form and the same kind read back from it. */
    template <typename Kind>
    std::unique_ptr<Kind> roundTrip (const Kind& cue, bool freshUid = false)
    {
        juce::ValueTree tree ("QVCue");
        cue.saveToTree (tree);
        auto loaded = std::make_unique<Kind>();
        loaded->loadFromTree (tree, freshUid);
        return loaded;
    }

    template <typename Kind>
    Kind* cloneOf (const Kind& cue, std::unique_ptr<Cue>& holder)
    {
        holder = cue.clone();
        return dynamic_cast<Kind*> (holder.get());
    }
}
