#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/TestWatchdog.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace
{
    // CTest runs test processes side by side: each gets a settings folder of its own,
    // so that no two tests ever read and write the same settings files at once.
    struct PrivateConfigHome
    {
        PrivateConfigHome()
        {
            const char* base = std::getenv ("TMPDIR");
            folder = std::string (base != nullptr && *base != 0 ? base : "/tmp")
                       + "/corvane-tests-" + std::to_string (::getpid());
            juce::File (folder).createDirectory();
            ::setenv ("XDG_CONFIG_HOME", folder.c_str(), 1);
        }

        ~PrivateConfigHome()
        {
            juce::File (folder).deleteRecursively();
        }

        std::string folder;
    };

    // Under test.sh, CTest lends each test process one display of a pool ("id:<number>,slots:1"):
    // no other test's windows or pointer moves reach this one's. Run by hand, DISPLAY stays.
    void useLentDisplay()
    {
        const char* lent = std::getenv ("CTEST_RESOURCE_GROUP_0_DISPLAY");

        if (lent == nullptr || std::strncmp (lent, "id:", 3) != 0)
            return;

        std::string number (lent + 3);
        number = number.substr (0, number.find (','));

        if (! number.empty() && number.find_first_not_of ("0123456789") == std::string::npos)
            ::setenv ("DISPLAY", (":" + number).c_str(), 1);
    }

    // On a bare X server the window manager's atoms do not exist before a window manager
    // starts, and the framework looks them up once, as it opens the display: a test that
    // starts openbox later would run without them (no minimising, no close requests, no
    // window states), unlike the program on a desktop. They are made here, on a connection
    // held to the end, so that the server keeps them.
    struct WindowManagerAtoms
    {
        WindowManagerAtoms()
        {
            library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

            if (library == nullptr)
                return;

            auto openDisplay = reinterpret_cast<void* (*) (const char*)> (::dlsym (library, "XOpenDisplay"));
            auto internAtom = reinterpret_cast<unsigned long (*) (void*, const char*, int)> (::dlsym (library, "XInternAtom"));
            closeDisplay = reinterpret_cast<int (*) (void*)> (::dlsym (library, "XCloseDisplay"));

            if (openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr
                  || (display = openDisplay (nullptr)) == nullptr)
                return;

            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                "_NET_WM_STATE_HIDDEN" })
                internAtom (display, name, 0);    // a round trip: made when it returns

            serveThemeName (internAtom);
        }

        // Without a desktop's settings manager the framework asks gsettings for the theme
        // in a child it forks from the running process, and every framework copy does so:
        // the plug-ins' too. Under the address sanitizer such a child can stay stuck in the
        // allocator before its exec, holding the process's descriptors (ports, pipes) for
        // good. The theme name is served here, as a desktop serves it.
        void serveThemeName (unsigned long (*internAtom) (void*, const char*, int))
        {
            using Window = unsigned long;
            auto getOwner = reinterpret_cast<Window (*) (void*, unsigned long)> (::dlsym (library, "XGetSelectionOwner"));
            auto setOwner = reinterpret_cast<int (*) (void*, unsigned long, Window, unsigned long)> (::dlsym (library, "XSetSelectionOwner"));
            auto rootWindow = reinterpret_cast<Window (*) (void*)> (::dlsym (library, "XDefaultRootWindow"));
            auto createWindow = reinterpret_cast<Window (*) (void*, Window, int, int, unsigned, unsigned, unsigned,
                                                             unsigned long, unsigned long)> (::dlsym (library, "XCreateSimpleWindow"));
            auto changeProperty = reinterpret_cast<int (*) (void*, Window, unsigned long, unsigned long, int, int,
                                                            const unsigned char*, int)> (::dlsym (library, "XChangeProperty"));
            auto sync = reinterpret_cast<int (*) (void*, int)> (::dlsym (library, "XSync"));

            if (getOwner == nullptr || setOwner == nullptr || rootWindow == nullptr || createWindow == nullptr
                  || changeProperty == nullptr || sync == nullptr)
                return;

            const auto selection = internAtom (display, "_XSETTINGS_S0", 0);

            if (getOwner (display, selection) != 0)
                return;

            // One string setting, LSB first: header (order, serial 1, one setting), then
            // type, name length, name, last change 1, value length, value; padded to 4.
            static const unsigned char settings[] = {
                0, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0,
                1, 0, 13, 0,  'N', 'e', 't', '/', 'T', 'h', 'e', 'm', 'e', 'N', 'a', 'm', 'e', 0, 0, 0,
                1, 0, 0, 0,  7, 0, 0, 0,  'A', 'd', 'w', 'a', 'i', 't', 'a', 0
            };

            const auto owner = createWindow (display, rootWindow (display), 0, 0, 1, 1, 0, 0, 0);
            const auto property = internAtom (display, "_XSETTINGS_SETTINGS", 0);
            changeProperty (display, owner, property, property, 8, 0 /* replace */, settings, (int) sizeof (settings));
            setOwner (display, selection, owner, 0);
            sync (display, 0);
        }

        ~WindowManagerAtoms()
        {
            if (display != nullptr)
                closeDisplay (display);

            if (library != nullptr)
                ::dlclose (library);
        }

        void* library = nullptr;
        void* display = nullptr;
        int (*closeDisplay) (void*) = nullptr;
    };

    // libjack can hang for good in jack_client_close when a server notification arrives
    // during the close, which many test processes opening and closing clients at once
    // make likely. Only the tests that need the server see it (ScopedJackServer); every
    // other test finds no server, so it never opens a client.
    void hideJackServer()
    {
        if (const char* server = std::getenv ("JACK_DEFAULT_SERVER"))
            ::setenv ("CORVANE_TEST_JACK_SERVER", server, 0);

        ::setenv ("JACK_DEFAULT_SERVER", "corvane-tests-no-server", 1);
    }

    // A crash seen once under load is only worth something with its stack: print the
    // thread's name and frames to stderr, then die of the same signal.
    void writeText (const char* text)
    {
        [[maybe_unused]] auto written = ::write (STDERR_FILENO, text, std::strlen (text));
    }

    void printCrash (int signal)
    {
        char thread[32] = {};
        ::pthread_getname_np (::pthread_self(), thread, sizeof (thread));
        writeText ("\n*** test process crashed: ");
        writeText (::strsignal (signal));
        writeText (" on thread \"");
        writeText (thread);
        writeText ("\"\n");

        void* frames[64];
        ::backtrace_symbols_fd (frames, ::backtrace (frames, 64), STDERR_FILENO);

        ::signal (signal, SIG_DFL);
        ::raise (signal);
    }

    void printStacksOnCrash()
    {
        // The unwinder loads on first use: not inside the handler.
        void* warmUp[1];
        ::backtrace (warmUp, 1);

        for (int s : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
            ::signal (s, printCrash);
    }
}

// Tests run on the process's main thread, which JUCE takes as the message thread.
// Returning no application object makes JUCE behave as an application (X error
// handlers installed), so that windows can be shown on a bare Xvfb.
int main (int argc, char** argv)
{
    PrivateConfigHome configHome;
    useLentDisplay();
    WindowManagerAtoms atoms;
    hideJackServer();
    printStacksOnCrash();
    int result = 0;
    {
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        TestWatchdog::start();
        result = RUN_ALL_TESTS();
        TestWatchdog::stop();
    }
    return result;
}
