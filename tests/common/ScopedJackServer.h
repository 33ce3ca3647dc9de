#pragma once

#include <cstdlib>
#include <string>

/** Shows the test JACK server (hidden from tests by the test main) while it lives.
    Tests that use it run alone (their suite is named JackServer), so that no other
    process opens or closes clients on the server meanwhile.
*/
struct ScopedJackServer
{
    ScopedJackServer()
    {
        if (const char* old = std::getenv ("JACK_DEFAULT_SERVER"))
            previous = old;

        if (const char* server = std::getenv ("CORVANE_TEST_JACK_SERVER"))
            ::setenv ("JACK_DEFAULT_SERVER", server, 1);
        else
            ::unsetenv ("JACK_DEFAULT_SERVER");
    }

    ~ScopedJackServer()
    {
        if (previous.empty())
            ::unsetenv ("JACK_DEFAULT_SERVER");
        else
            ::setenv ("JACK_DEFAULT_SERVER", previous.c_str(), 1);
    }

    ScopedJackServer (const ScopedJackServer&) = delete;
    ScopedJackServer& operator= (const ScopedJackServer&) = delete;

    std::string previous;
};
