#pragma once

/** Says where a test process stands when it runs close to its time limit: every thread's
    name and stack go to standard error before CTest ends the process, so that a hang seen
    once under load tells where it was.

    CTest does not tell a process its time limit: tests/CMakeLists.txt sets it for each
    test in CORVANE_TEST_TIMEOUT (seconds), beside the TIMEOUT property. Without it (a test
    program run by hand) nothing is watched.

    The stacks are taken by a signal each thread answers in turn with its own frames, and
    named afterwards, on the watchdog's thread ("TestWatchdog"), with addr2line where it is
    installed. A thread that cannot answer (one that blocks the signal) is listed with its
    state.
*/
namespace TestWatchdog
{
    /** Starts watching when CORVANE_TEST_TIMEOUT holds a limit. Main thread, once. */
    void start();

    /** Ends the watch; nothing is printed after it returns. */
    void stop();

    /** True when a limit was given and the watch runs. */
    bool isWatching();

    /** How many times every thread's stack has been printed. */
    int getNumReports();

    /** Prints every thread's name and stack to standard error now, with the reason given. */
    void printEveryThread (const char* reason);
}
