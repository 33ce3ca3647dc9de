#include "engine/ThreadName.h"

#include <pthread.h>

void ThreadName::set (const juce::String& name)
{
    // Cut on a whole character: the kernel keeps bytes, and a cut UTF-8 sequence shows as noise.
    auto shortName = name;

    while (shortName.getNumBytesAsUTF8() > (size_t) maxLength)
        shortName = shortName.dropLastCharacters (1);

    pthread_setname_np (pthread_self(), shortName.toRawUTF8());
}

juce::String ThreadName::get()
{
    char name[maxLength + 1] = {};
    pthread_getname_np (pthread_self(), name, sizeof (name));
    return juce::String::fromUTF8 (name);
}

juce::String ThreadName::numbered (const juce::String& kind, std::atomic<int>& counter)
{
    return kind + " " + juce::String (++counter);
}
