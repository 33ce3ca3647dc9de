/*
 * Takes the stack of each thread of a test process that nears its time limit and prints it to
 * standard error. start() launches a thread that sleeps until shortly before the limit; stop()
 * wakes it early, otherwise it calls printEveryThread(). That function signals one thread after
 * another, and the handler, running on the signalled thread, stores its return addresses in a
 * preallocated slot and posts a semaphore. Only after the last thread has been asked are the
 * addresses turned into names, through dladdr and addr2line. Slots and semaphore are shared by the
 * whole process, so a lock admits one report at a time.
 */
#include "common/TestWatchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    constexpr int maxFrames = 64;
    // The slots are a fixed array, so a process with more threads gets only the first 512 of the
    // sorted list reported, the main thread among them.
    constexpr int maxThreads = 512;

    // A signal of the real-time range that nothing else in the process uses.
    int stackSignal()   { return SIGRTMAX - 3; }

    /** One thread's answer, written by the thread itself in its signal handler. */
    struct Slot
    {
        // The thread the slot is meant for; the handler finds its slot by this number.
        std::atomic<pid_t> tid { 0 };
        // Negative while no answer has come, otherwise the number of frames stored. It is written
        // after the frames, so a reader that sees 0 or more can read them.
        std::atomic<int> count { -1 };
        void* frames[maxFrames] {};
    };

    // Static storage, because the handler must not allocate: the thread it interrupts may hold the
    // allocator's lock.
    Slot slots[maxThreads];
    // A semaphore and not a condition variable, since sem_post may be called from a signal
    // handler.
    sem_t answered;

    // The kernel's thread number, the same that tgkill takes and /proc/self/task lists;
    // pthread_self gives a different kind of handle.
    pid_t currentTid()   { return (pid_t) ::syscall (SYS_gettid); }

    void answerStackRequest (int)
    {
        // The interrupted code may be just about to read errno after a failed call, so the handler
        // has to leave it as it was.
        const auto savedErrno = errno;
        const auto self = currentTid();

        for (auto& slot : slots)
        {
            // A slot already answered in an earlier report may bear the same thread number; its
            // count is no longer negative, so it is passed over.
            if (slot.tid.load() == self && slot.count.load() < 0)
            {
                const auto n = ::backtrace (slot.frames, maxFrames);
                slot.count.store (n);
                ::sem_post (&answered);
                break;
            }
        }

        errno = savedErrno;
    }

    // Goes straight to the descriptor, past stdio, whose lock a stuck thread could be holding.
    void write (const std::string& text)
    {
        for (size_t done = 0; done < text.size();)
        {
            const auto n = ::write (STDERR_FILENO, text.data() + done, text.size() - done);

            if (n <= 0 && errno != EINTR)
                return;

            // A partial write moves on by what was taken: if 60 of 100 bytes went out, the next
            // call sends the 40 from offset 60. An interrupted one moves nothing and is tried
            // again.
            done += n > 0 ? (size_t) n : 0;
        }
    }

    // Reads to the end in chunks, since files under /proc do not tell their size beforehand. The
    // result is empty if the file cannot be opened, as when the thread has ended meanwhile.
    std::string readSmallFile (const std::string& path)
    {
        std::string text;
        const auto fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return text;

        char chunk[512];

        for (ssize_t n; (n = ::read (fd, chunk, sizeof (chunk))) > 0;)
            text.append (chunk, (size_t) n);

        ::close (fd);

        while (! text.empty() && (text.back() == '\n' || text.back() == 0))
            text.pop_back();

        return text;
    }

    std::vector<pid_t> threadsOfThisProcess()
    {
        std::vector<pid_t> tids;

        if (auto* dir = ::opendir ("/proc/self/task"))
        {
            // The entries "." and ".." give 0 in atoi and drop out here.
            while (auto* entry = ::readdir (dir))
                if (const auto tid = std::atoi (entry->d_name); tid > 0)
                    tids.push_back ((pid_t) tid);

            ::closedir (dir);
        }

        // The main thread first: it runs the tests.
        std::sort (tids.begin(), tids.end(), [pid = ::getpid()] (pid_t a, pid_t b)
                   { return (a == pid) != (b == pid) ? a == pid : a < b; });
        return tids;
    }

    //==============================================================================
    /** Where one return address lies: the object and the offset addr2line reads it at. */
    struct Place
    {
        std::string object;
        uintptr_t offset = 0;
        std::string symbol;     // the dynamic symbol dladdr found, demangled, as a fallback
    };

    // Only its address matters: the object that holds it is this program, and placeOf() compares
    // load bases with it.
    void markerInThisProgram() {}

    /** The program's own file, which dladdr names as it was started (maybe relative). */
    std::string programPath()
    {
        char path[4096];
        const auto n = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
        return n > 0 ? std::string (path, (size_t) n) : std::string();
    }

    Place placeOf (void* address)
    {
        Place place;
        Dl_info info {}, own {};

        // A return address points after its call: the call itself is one byte before.
        const auto pc = (uintptr_t) address - 1;

        // An address outside every loaded object leaves the place empty, and the report then shows
        // "?" for its object.
        if (::dladdr ((void*) pc, &info) == 0 || info.dli_fname == nullptr)
            return place;

        ::dladdr ((void*) &markerInThisProgram, &own);
        place.object = info.dli_fbase == own.dli_fbase ? programPath() : info.dli_fname;
        // Relative to where the object was loaded: with a base of 0x7f0000000000, the return
        // address 0x7f0000001235 gives the offset 0x1234.
        place.offset = pc - (uintptr_t) info.dli_fbase;

        if (info.dli_sname != nullptr)
        {
            int status = 0;
            char* demangled = abi::__cxa_demangle (info.dli_sname, nullptr, nullptr, &status);
            // Demangling fails for plain C names, which are then used as they are. The demangled
            // text comes from malloc, hence the free below.
            place.symbol = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
            std::free (demangled);
            place.symbol += " + " + std::to_string (pc - (uintptr_t) info.dli_saddr);
        }

        return place;
    }

    std::string hex (uintptr_t value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "0x%lx", (unsigned long) value);
        return text;
    }

    /** addr2line's answer for each offset into one object ("function at file:line", with
        the functions inlined there), or nothing where it has none. */
    std::map<uintptr_t, std::string> lookUp (const std::string& object, const std::vector<uintptr_t>& offsets)
    {
        std::map<uintptr_t, std::string> found;
        int out[2];

        if (offsets.empty() || ::pipe2 (out, O_CLOEXEC) != 0)
            return found;

        // The parser below relies on these options: -a puts the address in front, -p keeps each
        // function on one line with its place, and -i adds the callers a function was inlined
        // into.
        std::vector<std::string> args { "addr2line", "-a", "-f", "-C", "-i", "-p", "-e", object };

        for (auto offset : offsets)
            args.push_back (hex (offset));

        std::vector<char*> argv;

        // These pointers lead into the strings of args, which must not be changed or moved until
        // the child has been spawned.
        for (auto& a : args)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        // posix_spawn, not fork: a forked child of a process that hangs may itself hang
        // on a lock some other thread held, before it gets to its exec.
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init (&actions);
        ::posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        pid_t child = 0;
        const auto spawned = ::posix_spawnp (&child, "addr2line", &actions, nullptr, argv.data(), environ) == 0;
        ::posix_spawn_file_actions_destroy (&actions);
        ::close (out[1]);

        std::string text;

        if (spawned)
        {
            char chunk[4096];

            // The read returns 0 once the child has closed its end of the pipe. This works only
            // because our own copy of the write end was closed above; with it open the loop would
            // wait forever.
            for (ssize_t n; (n = ::read (out[0], chunk, sizeof (chunk))) != 0;)
            {
                if (n > 0)
                    text.append (chunk, (size_t) n);
                else if (errno != EINTR)
                    break;
            }

            int status = 0;
            // Collected only after the pipe has been drained: a child with more output than the
            // pipe holds would block in its write while we waited for it to exit.
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
        }

        ::close (out[0]);

        // "0x...: function at file:line", then " (inlined by) ..." lines for that address.
        uintptr_t current = 0;
        // Whether the latest address got a name; the lines that follow an unknown one are dropped.
        bool have = false;
        size_t start = 0;

        while (start < text.size())
        {
            auto end = text.find ('\n', start);
            end = end == std::string::npos ? text.size() : end;
            auto line = text.substr (start, end - start);
            start = end + 1;

            if (line.rfind ("0x", 0) == 0 && line.find (": ") != std::string::npos)
            {
                // Parsing stops at the colon, so "0x0000000000001234: main at a.cpp:7" gives the
                // key 0x1234 and the text "main at a.cpp:7". Going through the number makes the
                // padding zeros irrelevant to the later search by offset.
                current = (uintptr_t) std::strtoull (line.c_str(), nullptr, 16);
                line = line.substr (line.find (": ") + 2);
                have = line.rfind ("??", 0) != 0;

                if (have)
                    found[current] = line;
            }
            else if (have)
            {
                // Belongs to the address before it, so one frame may print as several lines.
                found[current] += "\n        " + line.substr (line.find_first_not_of (' '));
            }
        }

        return found;
    }

    //==============================================================================
    struct Watch
    {
        std::mutex mutex;
        std::condition_variable wake;
        // Guarded by mutex and checked by the watchdog's wait.
        bool stopping = false;
        std::thread thread;
        std::atomic<int> reports { 0 };
        // Held for a whole report, because two at once would overwrite each other's slots and take
        // each other's semaphore posts.
        std::mutex printing;
    } watch;

    /** The test that runs, for the report: written by the main thread between tests. */
    struct CurrentTest  : ::testing::EmptyTestEventListener
    {
        void OnTestStart (const ::testing::TestInfo& info) override
        {
            set (std::string (info.test_suite_name()) + "." + info.name());
        }

        void OnTestEnd (const ::testing::TestInfo&) override   { set ({}); }

        void set (const std::string& n)
        {
            const std::lock_guard<std::mutex> l (lock);
            name = n;
        }

        // Returns a copy, as the main thread may change the name while the watchdog's thread
        // builds its heading.
        std::string get()
        {
            const std::lock_guard<std::mutex> l (lock);
            return name;
        }

        std::mutex lock;
        std::string name;
    };

    // Null until start() has run; a report made before that names no test.
    CurrentTest* currentTest = nullptr;
    std::chrono::steady_clock::time_point startTime;

    // Called by start() and by each report, so the setup is guarded to happen once.
    void installHandler()
    {
        static std::once_flag once;

        std::call_once (once, []
        {
            ::sem_init (&answered, 0, 0);
            struct sigaction action {};
            action.sa_handler = answerStackRequest;
            // Lets many system calls the signal interrupts carry on, instead of failing with EINTR
            // in code that may not expect it.
            action.sa_flags = SA_RESTART;
            sigemptyset (&action.sa_mask);
            ::sigaction (stackSignal(), &action, nullptr);

            // The unwinder loads on first use: not inside the handler.
            void* warmUp[1];
            ::backtrace (warmUp, 1);
        });
    }

    double secondsSinceStart()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - startTime).count();
    }
}

namespace TestWatchdog
{
    void printEveryThread (const char* reason)
    {
        const std::lock_guard<std::mutex> l (watch.printing);
        // Needed here too: without a time limit start() returns before it installs the handler,
        // and a direct call must still work.
        installHandler();

        const auto pid = ::getpid();
        const auto self = currentTid();
        const auto test = currentTest != nullptr ? currentTest->get() : std::string();
        char elapsed[32];
        std::snprintf (elapsed, sizeof (elapsed), "%.1f", secondsSinceStart());

        write ("\n*** " + std::string (reason) + ", " + elapsed + " s after the start"
               + (test.empty() ? std::string() : ", in " + test) + ": every thread's stack follows\n");

        struct Thread
        {
            pid_t tid = 0;
            std::string name;
            std::vector<void*> frames;
            bool answered = false;
            std::string state;
        };

        std::vector<Thread> threads;

        for (auto tid : threadsOfThisProcess())
        {
            if ((int) threads.size() >= maxThreads)
                break;

            Thread t;
            t.tid = tid;
            t.name = readSmallFile ("/proc/self/task/" + std::to_string (tid) + "/comm");
            // The slot's index is the thread's position in the list, so no two threads of one
            // report share a slot.
            auto& slot = slots[threads.size()];
            // The slot has to be ready before the signal goes out, since the handler may run
            // before tgkill returns.
            slot.count.store (-1);
            slot.tid.store (tid);

            // The calling thread does not signal itself and its slot stays unanswered. The call
            // fails for a thread that ended after the list was made, which then skips the wait.
            if (tid != self && ::syscall (SYS_tgkill, pid, tid, stackSignal()) == 0)
            {
                // The allowance is for each thread: three that block the signal cost six seconds
                // together.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);

                // The count decides, not the semaphore: a late post from a thread asked earlier
                // may end a wait too soon, and the loop then simply waits again.
                while (slot.count.load() < 0 && std::chrono::steady_clock::now() < deadline)
                {
                    timespec until {};
                    ::clock_gettime (CLOCK_REALTIME, &until);
                    // sem_timedwait takes an absolute time whose nanoseconds must stay below one
                    // second: 980,000,000 plus 50,000,000 becomes one more second and 30,000,000.
                    // The short slices let the steady deadline be checked in between.
                    until.tv_nsec += 50'000'000;
                    until.tv_sec += until.tv_nsec / 1'000'000'000;
                    until.tv_nsec %= 1'000'000'000;
                    ::sem_timedwait (&answered, &until);
                }
            }

            // A late answer writes only into its own slot, which is not read again.
            if (const auto n = slot.count.load(); n >= 0)
            {
                // The handler's own frame and the signal's return trampoline come first.
                t.frames.assign (slot.frames + std::min (n, 2), slot.frames + n);
                t.answered = true;
            }
            else if (tid == self)
            {
                t.state = "this watchdog";
            }
            else
            {
                // "pid (comm) S ...": the state follows the closing parenthesis.
                const auto stat = readSmallFile ("/proc/self/task/" + std::to_string (tid) + "/stat");
                // Searched from the end because a thread's name may itself hold a parenthesis: in
                // "12 (a) b) S 1" the last one leads to the state S, two characters on.
                const auto close = stat.rfind (')');
                t.state = "no answer; state " + (close != std::string::npos && close + 2 < stat.size() ? stat.substr (close + 2, 1) : std::string ("?"))
                        + ", waiting in " + readSmallFile ("/proc/self/task/" + std::to_string (tid) + "/wchan");
            }

            // Added with or without frames, so that the next thread moves on to a fresh slot.
            threads.push_back (std::move (t));
        }

        // Named afterwards, one addr2line run for each object.
        std::map<std::string, std::vector<uintptr_t>> offsetsByObject;
        // Threads often share frames, so each address is placed and looked up once.
        std::map<void*, Place> places;

        for (auto& t : threads)
        {
            for (auto* frame : t.frames)
            {
                if (places.count (frame) == 0)
                {
                    places[frame] = placeOf (frame);

                    if (! places[frame].object.empty())
                        offsetsByObject[places[frame].object].push_back (places[frame].offset);
                }
            }
        }

        std::map<std::string, std::map<uintptr_t, std::string>> names;

        for (auto& [object, offsets] : offsetsByObject)
            names[object] = lookUp (object, offsets);

        for (auto& t : threads)
        {
            std::string text = "\n--- thread " + std::to_string (t.tid) + " \"" + t.name + "\""
                             + (t.tid == pid ? " (main)" : "") + (t.state.empty() ? "" : ": " + t.state) + "\n";

            for (size_t i = 0; i < t.frames.size(); ++i)
            {
                const auto& place = places[t.frames[i]];
                std::string name;

                if (auto object = names.find (place.object); object != names.end())
                    if (auto found = object->second.find (place.offset); found != object->second.end())
                        name = found->second;

                // Without debug information addr2line guesses from the nearest symbol it
                // has; the dynamic linker's is no worse and says which object it is.
                const auto unplaced = name.find (" at ??:") != std::string::npos && name.find ('\n') == std::string::npos;

                // Three outcomes: a name with a file and line is printed as it is; a missing or
                // unplaced one gives way to the dynamic symbol with object and offset; an unplaced
                // one without such a symbol is kept and marked as a guess.
                if (name.empty() || (unplaced && ! place.symbol.empty()))
                    name = (place.symbol.empty() ? std::string ("??") : place.symbol)
                         + " (" + (place.object.empty() ? std::string ("?") : place.object) + " + " + hex (place.offset) + ")";
                else if (unplaced)
                    name += " (a guess, in " + place.object + ")";

                text += "    #" + std::to_string (i) + " " + name + "\n";
            }

            write (text);
        }

        write ("\n*** end of the stacks\n");
        // Counted after the last line is out, so whoever sees the number rise knows that the
        // report is complete.
        watch.reports.fetch_add (1);
    }

    void start()
    {
        startTime = std::chrono::steady_clock::now();

        // A second call must not add a second listener. It is added even without a limit, so that
        // reports asked for directly can name the test.
        if (currentTest == nullptr)
        {
            currentTest = new CurrentTest();
            ::testing::UnitTest::GetInstance()->listeners().Append (currentTest);   // owned by GoogleTest
        }

        const char* limitText = std::getenv ("CORVANE_TEST_TIMEOUT");
        const auto limit = limitText != nullptr ? std::atof (limitText) : 0.0;

        // Text that is not a number reads as 0 and means no watch. The negated comparison also
        // turns away a NaN, and a watch already running is left alone.
        if (! (limit > 0.0) || watch.thread.joinable())
            return;

        installHandler();

        // Time enough before the limit to take and name every stack on a loaded machine.
        const auto margin = std::clamp (limit / 8.0, 1.0, 20.0);
        // A limit of 60 s has a margin of 7.5 s and is due at 52.5 s. A limit of 4 s gets the
        // least margin, 1 s, and one of 300 s the greatest, 20 s.
        const auto due = startTime + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                         std::chrono::duration<double> (limit - margin));

        watch.thread = std::thread ([due, limit]
        {
            ::pthread_setname_np (::pthread_self(), "TestWatchdog");
            std::unique_lock<std::mutex> l (watch.mutex);

            // True if stop() was called, even before this wait began; false once the due time has
            // come.
            if (watch.wake.wait_until (l, due, [] { return watch.stopping; }))
                return;

            // Released before the report, so that stop() can set its flag meanwhile and then wait
            // in its join.
            l.unlock();
            const auto reason = "test process near its time limit of " + std::to_string ((int) limit) + " s";
            printEveryThread (reason.c_str());
        });
    }

    void stop()
    {
        {
            // Under the lock, the flag cannot change between the waiting thread's check and its
            // falling asleep, which would lose the wake-up.
            const std::lock_guard<std::mutex> l (watch.mutex);
            watch.stopping = true;
        }

        watch.wake.notify_all();

        // Waits out a report in progress. A std::thread destroyed while joinable terminates the
        // process, so a started watch needs this call before the program ends.
        if (watch.thread.joinable())
            watch.thread.join();
    }

    bool isWatching()
    {
        // Stays true after the report has been printed, until stop() has joined the thread.
        return watch.thread.joinable();
    }

    int getNumReports()
    {
        return watch.reports.load();
    }
}
