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
// What a test in the host's process reads through dlsym: the getStateInformation calls of
// one instance (the value of its "Instance" parameter), or of all for a negative number,
// and of those the ones made on a thread that has run the instance's processBlock.
extern "C" __attribute__ ((visibility ("default"))) int corvaneTestStateRequests (int instanceNumber)
{
    return StateProcessor::countRequests (instanceNumber, false);
}

extern "C" __attribute__ ((visibility ("default"))) int corvaneTestStateRequestsOnProcessingThread (int instanceNumber)
{
    return StateProcessor::countRequests (instanceNumber, true);
}
#endif
