/* A VST2 plug-in in plain C that talks to its host with the opcode numbers plug-ins built
   for the interface use, written out here rather than taken from any header: the host's
   header must agree with them, not the other way round.

   Parameters: 0 "Latency" (0..1 -> 0..9600 samples; a change is announced to the host),
   1 "Bypassed" (reads 1 while the host has it bypassed), 2 "Idle calls" (reads 1 once the
   host has answered the request for idle calls it makes on resume). Audio passes unchanged; the tail is
   4800 samples. Built stereo in and out, or with CORVANE_MONO_IN one input and two
   outputs (the input on both).

   Its state is a chunk of its own holding the latency. A chunk the host sets is read and
   then written over, as plug-ins that decode in place do, and answered with a display
   update, as plug-ins that show what they loaded do. */

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__GNUC__)
 #define EXPORT __attribute__ ((visibility ("default")))
#else
 #define EXPORT
#endif

typedef struct Effect Effect;
typedef intptr_t (*HostCallback) (Effect*, int32_t, int32_t, intptr_t, void*, float);

struct Effect
{
    int32_t magic;
    intptr_t (*dispatcher) (Effect*, int32_t, int32_t, intptr_t, void*, float);
    void (*process) (Effect*, float**, float**, int32_t);
    void (*setParameter) (Effect*, int32_t, float);
    float (*getParameter) (Effect*, int32_t);
    int32_t numPrograms, numParams, numInputs, numOutputs;
    int32_t flags;
    intptr_t reserved1, reserved2;
    int32_t initialDelay;
    int32_t realQualities, offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID, version;
    void (*processReplacing) (Effect*, float**, float**, int32_t);
    void (*processDoubleReplacing) (Effect*, double**, double**, int32_t);
    char future[56];
};

/* host callback opcodes */
enum { hostVersion = 1, hostIdle = 3, hostIOChanged = 13, hostNeedIdle = 14, hostUpdateDisplay = 42 };

/* plug-in opcodes */
enum
{
    plugOpen = 0, plugClose = 1, plugGetParamLabel = 6, plugGetParamDisplay = 7, plugGetParamName = 8,
    plugSetSampleRate = 10, plugSetBlockSize = 11, plugMainsChanged = 12,
    plugGetChunk = 23, plugSetChunk = 24,
    plugGetPlugCategory = 35, plugSetBypass = 44, plugGetEffectName = 45, plugGetVendorString = 47,
    plugGetProductString = 48, plugGetVendorVersion = 49, plugCanDo = 51, plugGetTailSize = 52,
    plugIdle = 53, plugGetVstVersion = 58
};

enum { flagCanReplacing = 1 << 4, flagProgramChunks = 1 << 5 };

#define MAGIC 0x56737450   /* 'VstP' */

#if CORVANE_MONO_IN
 #define PLUGIN_NAME "Corvane Test Mono To Stereo"
#else
 #define PLUGIN_NAME "Corvane Test Host Calls"
#endif
#define MAX_LATENCY 9600
#define TAIL_SAMPLES 4800
#define CHUNK_MAGIC 0x43484356   /* 'VCHC' read little-endian */
#define CHUNK_BYTES 64

typedef struct
{
    Effect effect;
    HostCallback host;
    float latency;
    int bypassed;
    int idleCalls;
    unsigned char chunk[CHUNK_BYTES];   /* what the host is handed by effGetChunk */
} Plugin;

static Plugin* pluginOf (Effect* e)      { return (Plugin*) e->object; }

static void copyText (void* ptr, const char* text, size_t size)
{
    strncpy ((char*) ptr, text, size - 1);
    ((char*) ptr)[size - 1] = 0;
}

static void announceLatency (Plugin* p)
{
    p->effect.initialDelay = (int32_t) (p->latency * MAX_LATENCY + 0.5f);
    p->host (&p->effect, hostIOChanged, 0, 0, 0, 0.0f);
}

static intptr_t getChunk (Plugin* p, void** data)
{
    const int32_t magic = CHUNK_MAGIC;
    int i;

    memcpy (p->chunk, &magic, sizeof (magic));
    memcpy (p->chunk + sizeof (magic), &p->latency, sizeof (p->latency));

    for (i = (int) (sizeof (magic) + sizeof (p->latency)); i < CHUNK_BYTES; ++i)
        p->chunk[i] = (unsigned char) (i * 37 + 11);

    *data = p->chunk;
    return CHUNK_BYTES;
}

static intptr_t setChunk (Plugin* p, void* data, intptr_t size)
{
    int32_t magic;
    float latency;

    if (data == 0 || size < (intptr_t) (sizeof (magic) + sizeof (latency)))
        return 0;

    memcpy (&magic, data, sizeof (magic));

    if (magic != CHUNK_MAGIC)
        return 0;

    memcpy (&latency, (const char*) data + sizeof (magic), sizeof (latency));
    memset (data, 0xee, (size_t) size);   /* the chunk is scratch once read */

    if (latency != p->latency)
    {
        p->latency = latency;
        announceLatency (p);
    }

    p->host (&p->effect, hostUpdateDisplay, 0, 0, 0, 0.0f);
    return 1;
}

static intptr_t dispatch (Effect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    Plugin* p = pluginOf (e);
    static const char* names[] = { "Latency", "Bypassed", "Idle calls" };
    (void) opt;

    switch (opcode)
    {
        case plugOpen:
            return 0;

        case plugClose:
            free (p);
            return 0;

        case plugGetParamName:
            if (index >= 0 && index < 3)
                copyText (ptr, names[index], 8);
            return 0;

        case plugGetParamLabel:
            copyText (ptr, "", 8);
            return 0;

        case plugGetParamDisplay:
            copyText (ptr, "", 8);
            return 0;

        case plugSetSampleRate:
        case plugSetBlockSize:
            return 0;

        case plugMainsChanged:
            /* on resume: ask for idle calls, as plug-ins with slow background work do */
            if (value != 0)
            {
                p->host (e, hostNeedIdle, 0, 0, 0, 0.0f);
                p->host (e, hostUpdateDisplay, 0, 0, 0, 0.0f);
            }
            return 0;

        case plugGetChunk:            return getChunk (p, (void**) ptr);
        case plugSetChunk:            return setChunk (p, ptr, value);
        case plugGetPlugCategory:     return 1;  /* an effect */
        case plugSetBypass:           p->bypassed = value != 0; return 1;
        case plugGetEffectName:       copyText (ptr, PLUGIN_NAME, 32); return 1;
        case plugGetVendorString:     copyText (ptr, "Corvane Tests", 64); return 1;
        case plugGetProductString:    copyText (ptr, PLUGIN_NAME, 64); return 1;
        case plugGetVendorVersion:    return 1000;
        case plugGetVstVersion:       return 2400;
        case plugGetTailSize:         return TAIL_SAMPLES;

        case plugCanDo:
            return ptr != 0 && strcmp ((const char*) ptr, "bypass") == 0 ? 1 : 0;

        case plugIdle:
            ++p->idleCalls;
            return 0;   /* no more idle calls needed */

        default:
            return 0;
    }
}

static void setParameter (Effect* e, int32_t index, float value)
{
    Plugin* p = pluginOf (e);

    if (index == 0 && value != p->latency)
    {
        p->latency = value;
        announceLatency (p);
    }
}

static float getParameter (Effect* e, int32_t index)
{
    Plugin* p = pluginOf (e);

    switch (index)
    {
        case 0:  return p->latency;
        case 1:  return p->bypassed ? 1.0f : 0.0f;
        case 2:  return p->idleCalls > 0 ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

static void processReplacing (Effect* e, float** inputs, float** outputs, int32_t numSamples)
{
    int32_t ch, i;

    for (ch = 0; ch < e->numOutputs; ++ch)
    {
        const float* in = inputs[ch < e->numInputs ? ch : e->numInputs - 1];

        for (i = 0; i < numSamples; ++i)
            outputs[ch][i] = in[i];
    }
}

static void process (Effect* e, float** inputs, float** outputs, int32_t numSamples)
{
    processReplacing (e, inputs, outputs, numSamples);
}

EXPORT Effect* VSTPluginMain (HostCallback host)
{
    Plugin* p;

    if (host == 0 || host (0, hostVersion, 0, 0, 0, 0.0f) == 0)
        return 0;

    p = (Plugin*) calloc (1, sizeof (Plugin));

    if (p == 0)
        return 0;

    p->host = host;
    p->effect.magic = MAGIC;
    p->effect.dispatcher = dispatch;
    p->effect.process = process;
    p->effect.setParameter = setParameter;
    p->effect.getParameter = getParameter;
    p->effect.numPrograms = 0;
    p->effect.numParams = 3;
#if CORVANE_MONO_IN
    p->effect.numInputs = 1;
    p->effect.uniqueID = 0x546d3273;   /* 'Tm2s' */
#else
    p->effect.numInputs = 2;
    p->effect.uniqueID = 0x54686331;   /* 'Thc1' */
#endif
    p->effect.numOutputs = 2;
    p->effect.flags = flagCanReplacing | flagProgramChunks;
    p->effect.ioRatio = 1.0f;
    p->effect.object = p;
    p->effect.version = 1000;
    p->effect.processReplacing = processReplacing;
    return &p->effect;
}
