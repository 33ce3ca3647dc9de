#pragma once

#include "ui/OrvelleLookAndFeel.h"

/** The second look-and-feel variant, for the components that draw differently from
    the default. One instance lives in a process-wide global from start-up until
    shutdown deletes it. Message thread.
*/
class SpecialLooks : public OrvelleLookAndFeel
{
public:
    SpecialLooks();
    ~SpecialLooks() override;

    /** Makes the global instance (replacing any earlier one) and returns it. */
    static SpecialLooks& createGlobal();
    /** The global instance, or none before start-up and after shutdown. */
    static SpecialLooks* getGlobal() noexcept;
    /** Deletes the global instance; nothing when there is none. */
    static void deleteGlobal();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpecialLooks)
};
