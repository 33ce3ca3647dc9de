/*
 * Checks Sha256 against known digests, with the processor's SHA instructions allowed and not
 * allowed, and with the input fed whole and in pieces. That choice is a static setting shared by
 * all hashing, so BothWays holds it for one scope.
 */
#include "engine/Sha256.h"

#include <gtest/gtest.h>

namespace
{
    std::string hex (const Sha256::Digest& d)
    {
        return juce::String::toHexString (d.data(), (int) d.size(), 0).toStdString();
    }

    /** Both implementations, whichever the processor would take. */
    struct BothWays
    {
        explicit BothWays (bool allowInstructions)  { Sha256::setShaInstructionsAllowed (allowInstructions); }
        // Goes back to true whatever was set before, so nesting two of these would lose the outer
        // choice.
        ~BothWays()                                 { Sha256::setShaInstructionsAllowed (true); }
    };
}

TEST (Sha256, GivesTheStandardDigestsFedWholeOrInPieces)
{
    struct Case { std::string input; int repeat; const char* digest; };
    const Case cases[] = {
        { "", 1,            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", 1,         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
                            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { "a", 1000000,     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };

    for (bool instructions : { false, true })
    {
        const BothWays way (instructions);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.input.substr (0, 10) + (instructions ? " with the instructions" : " plain"));
            std::string whole;

            // Builds the whole input first, up to a million bytes, so that both ways of feeding
            // see the same data.
            for (int i = 0; i < c.repeat; ++i)
                whole += c.input;

            EXPECT_EQ (hex (Sha256::of (whole.data(), whole.size())), c.digest);

            // Pieces of every length up to 130, so that each block boundary is crossed.
            Sha256 pieces;
            size_t at = 0;

            // The length runs from 1 to 130 and starts again, as 130 % 130 + 1 is 1. Blocks are 64
            // bytes, so pieces end at changing places in a block and some span more than two. The
            // empty input skips the loop and finishes without an update.
            for (size_t n = 1; at < whole.size(); n = n % 130 + 1)
            {
                const auto take = std::min (n, whole.size() - at);
                pieces.update (whole.data() + at, take);
                at += take;
            }

            EXPECT_EQ (hex (pieces.finish()), c.digest);
        }
    }
}
