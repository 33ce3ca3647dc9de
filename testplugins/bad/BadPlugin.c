/* A plug-in that never loads: built with CORVANE_BAD_CRASH it dies with SIGSEGV in its
   entry point, with CORVANE_BAD_HANG it never returns from it. It exports the VST2
   entry points (VSTPluginMain, main) and the VST3 ones (ModuleEntry, ModuleExit,
   GetPluginFactory), so one file serves as a .so and inside a .vst3 bundle. It is for
   testing the scanner, which must survive both; never load it in a test process. */

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#define EXPORT __attribute__ ((visibility ("default")))

static void* misbehave (void)
{
#if defined (CORVANE_BAD_CRASH)
    raise (SIGSEGV);
    abort();   /* in case the host ignores SIGSEGV */
#elif defined (CORVANE_BAD_HANG)
    for (;;)
        pause();
#else
 #error "define CORVANE_BAD_CRASH or CORVANE_BAD_HANG"
#endif
    return NULL;
}

EXPORT void* VSTPluginMain (void* audioMaster)    { (void) audioMaster; return misbehave(); }

/* Older hosts look for the VST2 entry under the name "main". */
EXPORT void* main_plugin (void* audioMaster) __asm__ ("main");
EXPORT void* main_plugin (void* audioMaster)      { (void) audioMaster; return misbehave(); }
EXPORT int   ModuleEntry (void* sharedLibrary)    { (void) sharedLibrary; return misbehave() != NULL; }
EXPORT int   ModuleExit (void)                    { return 1; }
EXPORT void* GetPluginFactory (void)              { return misbehave(); }
