#include <gtest/gtest.h>

#include "cues/Cue.h"

TEST (Cue, StopRequestSetsBothFlagsAndWeakLinksSeeItGo)
{
    juce::WeakReference<ProcessorCue> link;
    {
        Cue cue;
        link = &cue;
        EXPECT_FALSE (cue.isStopRequested());
        link->requestStop();
        EXPECT_TRUE (cue.isStopRequested());
        EXPECT_TRUE (cue.isActionDone());
    }
    EXPECT_EQ (link.get(), nullptr);
}
