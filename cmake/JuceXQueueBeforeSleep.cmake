# Patch "x-queue-before-sleep" on JUCE's Linux message loop and its X11 windowing.
#
# The loop sleeps in poll() until one of its file descriptors has bytes to read, and the
# X display's callback then hands on every event Xlib has. But any X call that waits for
# a reply (a property, the keyboard focus, the pointer, a sync; the framework makes them
# from its timers and paints, the program from its own) reads from the connection
# whatever the server sent before the reply, and Xlib keeps those events in its own
# queue: the connection has nothing left to read, and a key pressed at that moment waited
# for the next event to arrive. The panic key was held for up to 0.8 s that way. The loop
# is built from a copy of the module in which, before it looks for work, it asks each
# descriptor that has a check of its own whether input is queued already, and runs that
# descriptor's callback when it is, as when bytes come in; the windowing, from a copy of
# its module, gives the display's descriptor the check (events pending in Xlib, which also
# sends what is still in its output buffer).
#
# The patch script of both sources (JucePatch.cmake), native/juce_linux_Messaging.cpp in
# juce_events and native/x11/juce_linux_XWindowSystem.cpp in juce_gui_basics, told apart
# by the source being patched: each is written from JUCE's own text with the replacements
# below; the build stops when JUCE's text no longer holds what is replaced, so that a new
# JUCE is looked at again. (The files have Windows line ends, so every text replaced is
# one line.)

set (x_queue_patch_changed "JUCE's Linux message loop or X11 windowing has changed: check the patch x-queue-before-sleep in cmake/JuceXQueueBeforeSleep.cmake")
set (x_queue_check_declaration
"// x-queue-before-sleep
namespace LinuxEventLoop
{
    /** Has the callback of the fd run, as when the fd is readable, whenever the check finds
        input that its reader has queued already (nullptr removes the check). */
    void setQueuedInputCheck (int fd, std::function<bool()> hasQueuedInput);
}
")

if (source STREQUAL "native/juce_linux_Messaging.cpp")

replace_or_stop (patched_text
"        getFunctionsToCallThisTime (callbackStorage);"
"        getFunctionsToCallThisTime (callbackStorage);
        addFunctionsWithQueuedInput (callbackStorage);    // x-queue-before-sleep"
"${x_queue_patch_changed}")

replace_or_stop (patched_text
"            callbacks.erase (fd);"
"            callbacks.erase (fd);
            queuedInputChecks.erase (fd);    // x-queue-before-sleep"
"${x_queue_patch_changed}")

replace_or_stop (patched_text
"    JUCE_DECLARE_SINGLETON (InternalRunLoop, false)"
"    // x-queue-before-sleep
    void setQueuedInputCheck (int fd, std::function<bool()>&& check)
    {
        const ScopedLock sl (lock);

        if (check != nullptr)
            queuedInputChecks[fd] = std::make_shared<std::function<bool()>> (std::move (check));
        else
            queuedInputChecks.erase (fd);
    }

    JUCE_DECLARE_SINGLETON (InternalRunLoop, false)"
"${x_queue_patch_changed}")

replace_or_stop (patched_text
"    std::vector<pollfd> pfds;"
"    std::vector<pollfd> pfds;

    // x-queue-before-sleep: the callbacks of the fds whose check finds input queued,
    // unless they are to run already. The checks run outside the lock, as the callbacks do.
    using SharedCheck = std::shared_ptr<std::function<bool()>>;
    std::map<int, SharedCheck> queuedInputChecks;
    std::vector<std::pair<SharedCheck, SharedCallback>> checkStorage;

    void addFunctionsWithQueuedInput (std::vector<SharedCallback>& functions)
    {
        checkStorage.clear();

        {
            const ScopedLock sl (lock);

            for (auto& [fd, check] : queuedInputChecks)
                if (const auto iter = callbacks.find (fd); iter != callbacks.end())
                    checkStorage.emplace_back (check, iter->second);
        }

        for (auto& [check, callback] : checkStorage)
            if (std::find (functions.begin(), functions.end(), callback) == functions.end() && (*check)())
                functions.push_back (callback);
    }"
"${x_queue_patch_changed}")

replace_or_stop (patched_text
"void LinuxEventLoop::unregisterFdCallback (int fd)"
"${x_queue_check_declaration}
void LinuxEventLoop::setQueuedInputCheck (int fd, std::function<bool()> hasQueuedInput)
{
    if (auto* runLoop = InternalRunLoop::getInstanceWithoutCreating())
        runLoop->setQueuedInputCheck (fd, std::move (hasQueuedInput));
}

void LinuxEventLoop::unregisterFdCallback (int fd)"
"${x_queue_patch_changed}")

elseif (source STREQUAL "native/x11/juce_linux_XWindowSystem.cpp")

replace_or_stop (patched_text
"bool XWindowSystem::initialiseXDisplay()"
"${x_queue_check_declaration}
bool XWindowSystem::initialiseXDisplay()"
"${x_queue_patch_changed}")

replace_or_stop (patched_text
"    LinuxEventLoop::registerFdCallback (X11Symbols::getInstance()->xConnectionNumber (display),"
"    // x-queue-before-sleep: what a call that waited for a reply read ahead is in Xlib's
    // queue, not on the connection.
    LinuxEventLoop::setQueuedInputCheck (X11Symbols::getInstance()->xConnectionNumber (display), [this]
    {
        XWindowSystemUtilities::ScopedXLock xLock;
        return display != nullptr && X11Symbols::getInstance()->xPending (display) > 0;
    });

    LinuxEventLoop::registerFdCallback (X11Symbols::getInstance()->xConnectionNumber (display),"
"${x_queue_patch_changed}")

else()
    message (FATAL_ERROR "x-queue-before-sleep has no patch for ${source}")
endif()
