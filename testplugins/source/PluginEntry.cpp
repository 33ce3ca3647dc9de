// Each test plug-in is this file built with CORVANE_TESTPLUGIN_KIND naming its processor.

#include "GainProcessor.h"
#include "LatencyProcessor.h"
#include "MidiEchoProcessor.h"
#include "BusesProcessor.h"
#include "ParamsProcessor.h"
#include "MonoProcessor.h"
#include "WideProcessor.h"
#include "StateProcessor.h"

#define CORVANE_TESTPLUGIN_GAIN    1
#define CORVANE_TESTPLUGIN_LATENCY 2
#define CORVANE_TESTPLUGIN_MIDI    3
#define CORVANE_TESTPLUGIN_BUSES   4
#define CORVANE_TESTPLUGIN_PARAMS  5
#define CORVANE_TESTPLUGIN_MONO    6
#define CORVANE_TESTPLUGIN_WIDE    7
#define CORVANE_TESTPLUGIN_STATE   8

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
   #if CORVANE_TESTPLUGIN_KIND == CORVANE_TESTPLUGIN_GAIN
    return new GainProcessor();
   #elif CORVANE_TESTPLUGIN_KIND == CORVANE_TESTPLUGIN_LATENCY
    return new LatencyProcessor();
   #elif CORVANE_TESTPLUGIN_KIND == CORVANE_TESTPLUGIN_MIDI
    return new MidiEchoProcessor();
   #elif CORVANE_TESTPLUGIN_KIND == CORVANE_TESTPLUGIN_BUSES
    return new BusesProcessor();
   #elif CORVANE_TESTPLUGIN_KIND == CORVANE_TESTPLUGIN_PARAMS
    return new ParamsProcessor();
   #elif CORVANE_TESTPLUGIN_KIND == CORVANE_TESTPLUGIN_MONO
    return new MonoProcessor();
   #elif CORVANE_TESTPLUGIN_KIND == CORVANE_TESTPLUGIN_WIDE
    return new WideProcessor();
   #elif CORVANE_TESTPLUGIN_KIND == CORVANE_TESTPLUGIN_STATE
    return new StateProcessor();
   #else
    #error "CORVANE_TESTPLUGIN_KIND must name one of the test plug-ins"
   #endif
}

#if CORVANE_TESTPLUGIN_KIND == CORVANE_TESTPLUGIN_STATE
// What a test in the host's process reaches through dlsym (tests/common/StatePluginProbe.h).
// An instance goes by the value of its "Instance" parameter; a negative number sums the
// counts of all.
#define CORVANE_EXPORT extern "C" __attribute__ ((visibility ("default")))

// getStateInformation calls, those made on a thread that has run the instance's
// processBlock, and setStateInformation calls that reached the instance.
CORVANE_EXPORT int corvaneTestStateRequests (int instanceNumber)
{
    return StateProcessor::count (instanceNumber, StateProcessor::Count::requests);
}

CORVANE_EXPORT int corvaneTestStateRequestsOnProcessingThread (int instanceNumber)
{
    return StateProcessor::count (instanceNumber, StateProcessor::Count::requestsOnProcessingThread);
}

CORVANE_EXPORT int corvaneTestStateSets (int instanceNumber)
{
    return StateProcessor::count (instanceNumber, StateProcessor::Count::sets);
}

// The silent edit: the silent value (0 or more) kept in the state changes, and the host is
// told nothing. 1 when done, 0 for no such instance or a negative value.
CORVANE_EXPORT int corvaneTestStateSilentEdit (int instanceNumber, int value)
{
    bool done = false;
    StateProcessor::withInstance (instanceNumber, [&] (StateProcessor& p) { done = p.setSilentValue (value); });
    return done ? 1 : 0;
}

// Drift on (non-zero) or off: the block counter in the state moves every block, with nothing
// reported; "Moving" does the same and moves its meter, reported. 1 when done.
CORVANE_EXPORT int corvaneTestStateSilentDrift (int instanceNumber, int shouldDrift)
{
    return StateProcessor::withInstance (instanceNumber, [&] (StateProcessor& p) { p.setDrifting (shouldDrift != 0); }) ? 1 : 0;
}

// The plug-in moves "Hidden" to value (0 to 1) itself and tells the host, as its editor's
// slider does: soon after, on the plug-in's own message thread (with its editor open in a
// VST3 host, that is the host's). 1 when the instance is there.
CORVANE_EXPORT int corvaneTestStateEditHidden (int instanceNumber, float value)
{
    if (! StateProcessor::withInstance (instanceNumber, [] (StateProcessor&) {}))
        return 0;

    juce::MessageManager::callAsync ([instanceNumber, value]
    {
        StateProcessor::withInstance (instanceNumber, [value] (StateProcessor& p) { p.editHidden (value); });
    });

    return 1;
}

// What the instance holds now: its silent value, and its own "Hidden" value (0 to 1); -1
// for no such instance.
CORVANE_EXPORT int corvaneTestStateSilentValue (int instanceNumber)
{
    int value = -1;
    StateProcessor::withInstance (instanceNumber, [&] (StateProcessor& p) { value = p.getSilentValue(); });
    return value;
}

CORVANE_EXPORT float corvaneTestStateHiddenValue (int instanceNumber)
{
    float value = -1.0f;
    StateProcessor::withInstance (instanceNumber, [&] (StateProcessor& p) { value = p.getHiddenValue(); });
    return value;
}
#endif
