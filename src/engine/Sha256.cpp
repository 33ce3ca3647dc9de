/*
 * Digests a byte stream in 64-byte blocks. update() hands whole blocks to processBlocks() and
 * keeps a shorter remainder in pending until later input fills it; finish() sends the padding
 * through the same path and then reads the digest out of state. Two block functions do the same
 * work, one in plain arithmetic and one with processor instructions. Both take and leave state as
 * the words a to h in order, so the choice can change between calls, even in the middle of a
 * digest.
 */
#include "engine/Sha256.h"

#include <atomic>
#include <cstring>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define CORVANE_SHA_X86 1
#endif

namespace
{
    // The 16-byte alignment is required: the SHA instruction path fetches four constants at a time
    // with an aligned load, which faults on other addresses.
    alignas (16) const juce::uint32 roundConstants[64] =
    {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
    };

    // n must be 1 to 31, since 0 would shift by the full 32 bits, which is undefined; the callers
    // pass constants from 2 to 25.
    inline juce::uint32 rotr (juce::uint32 x, int n) noexcept   { return (x >> n) | (x << (32 - n)); }

    void processPlain (juce::uint32* state, const juce::uint8* data, size_t numBlocks) noexcept
    {
        for (; numBlocks > 0; --numBlocks, data += 64)
        {
            juce::uint32 w[64];

            // Words are big-endian whatever the host's order: bytes 61 62 63 80 (hex) become
            // 0x61626380. Going byte by byte also lets data have any alignment.
            for (int i = 0; i < 16; ++i)
                w[i] = ((juce::uint32) data[4 * i] << 24) | ((juce::uint32) data[4 * i + 1] << 16)
                     | ((juce::uint32) data[4 * i + 2] << 8) | (juce::uint32) data[4 * i + 3];

            // Each word depends on those 16, 15, 7 and 2 places back, so they must be filled in
            // ascending order.
            for (int i = 16; i < 64; ++i)
            {
                const auto s0 = rotr (w[i - 15], 7) ^ rotr (w[i - 15], 18) ^ (w[i - 15] >> 3);
                const auto s1 = rotr (w[i - 2], 17) ^ rotr (w[i - 2], 19) ^ (w[i - 2] >> 10);
                w[i] = w[i - 16] + s0 + w[i - 7] + s1;
            }

            auto a = state[0], b = state[1], c = state[2], d = state[3];
            auto e = state[4], f = state[5], g = state[6], h = state[7];

            for (int i = 0; i < 64; ++i)
            {
                const auto t1 = h + (rotr (e, 6) ^ rotr (e, 11) ^ rotr (e, 25)) + ((e & f) ^ (~e & g)) + roundConstants[i] + w[i];
                const auto t2 = (rotr (a, 2) ^ rotr (a, 13) ^ rotr (a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
                // The order matters: each variable is copied onward before it is overwritten, and
                // e needs the old d.
                h = g; g = f; f = e; e = d + t1;
                d = c; c = b; b = a; a = t1 + t2;
            }

            state[0] += a; state[1] += b; state[2] += c; state[3] += d;
            state[4] += e; state[5] += f; state[6] += g; state[7] += h;
        }
    }

   #if CORVANE_SHA_X86
    // The attribute enables these instructions for this function alone, so it may run only after
    // processorHasShaInstructions() has said yes.
    __attribute__ ((target ("sha,sse4.1,ssse3")))
    void processWithShaInstructions (juce::uint32* state, const juce::uint8* data, size_t numBlocks) noexcept
    {
        const auto byteSwap = _mm_set_epi64x (0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

        // The round instruction wants the words grouped as ABEF and CDGH, so state is regrouped
        // here and put back in order after the last block.
        auto tmp = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&state[0]));
        auto state1 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&state[4]));

        tmp = _mm_shuffle_epi32 (tmp, 0xB1);                 // CDAB
        state1 = _mm_shuffle_epi32 (state1, 0x1B);           // EFGH
        auto state0 = _mm_alignr_epi8 (tmp, state1, 8);      // ABEF
        state1 = _mm_blend_epi16 (state1, tmp, 0xF0);        // CDGH

        for (; numBlocks > 0; --numBlocks, data += 64)
        {
            const auto savedAbef = state0;
            const auto savedCdgh = state1;
            __m128i m[4];

           #pragma GCC unroll 16
            // Each pass does four rounds. m is a ring of the latest 16 schedule words, with words
            // 4g to 4g + 3 in m[g & 3]; the first four passes load them from the data.
            for (int g = 0; g < 16; ++g)
            {
                if (g < 4)
                    m[g] = _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (data + 16 * g)), byteSwap);

                auto msg = _mm_add_epi32 (m[g & 3], _mm_load_si128 (reinterpret_cast<const __m128i*> (&roundConstants[4 * g])));
                // Two rounds turn the old ABEF into the new CDGH, so the two variables swap roles
                // here and swap back at the second call below.
                state1 = _mm_sha256rnds2_epu32 (state1, state0, msg);

                if (g >= 3 && g <= 14)
                {
                    // Completes the next four words; t holds those seven places back. At g = 3
                    // that is words 9 to 12, for making words 16 to 19.
                    const auto t = _mm_alignr_epi8 (m[g & 3], m[(g + 3) & 3], 4);
                    auto& next = m[(g + 1) & 3];
                    next = _mm_sha256msg2_epu32 (_mm_add_epi32 (next, t), m[g & 3]);
                }

                // The instruction reads only the low two lanes, so the upper two words move down.
                msg = _mm_shuffle_epi32 (msg, 0x0E);
                state0 = _mm_sha256rnds2_epu32 (state0, state1, msg);

                // Starts the words due three passes later by overwriting the oldest quarter still
                // needed above; it must therefore follow the step that reads it for t.
                if (g >= 1 && g <= 12)
                    m[(g + 3) & 3] = _mm_sha256msg1_epu32 (m[(g + 3) & 3], m[g & 3]);
            }

            state0 = _mm_add_epi32 (state0, savedAbef);
            state1 = _mm_add_epi32 (state1, savedCdgh);
        }

        tmp = _mm_shuffle_epi32 (state0, 0x1B);              // FEBA
        state1 = _mm_shuffle_epi32 (state1, 0xB1);           // DCHG
        state0 = _mm_blend_epi16 (tmp, state1, 0xF0);        // DCBA
        state1 = _mm_alignr_epi8 (state1, tmp, 8);           // HGFE

        _mm_storeu_si128 (reinterpret_cast<__m128i*> (&state[0]), state0);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (&state[4]), state1);
    }

    bool processorHasShaInstructions() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("sha") && __builtin_cpu_supports ("sse4.1");
    }
   #else
    bool processorHasShaInstructions() noexcept     { return false; }
   #endif

    std::atomic<bool> shaInstructionsAllowed { true };
}

Sha256::Sha256() noexcept
    : state { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 }
{
}

bool Sha256::usesShaInstructions() noexcept
{
    // The processor is asked once, but the switch is read on every call, so a change applies to
    // objects already in use.
    static const bool available = processorHasShaInstructions();
    return available && shaInstructionsAllowed.load (std::memory_order_relaxed);
}

void Sha256::setShaInstructionsAllowed (bool allowed) noexcept
{
    shaInstructionsAllowed = allowed;
}

void Sha256::processBlocks (const juce::uint8* data, size_t numBlocks) noexcept
{
   #if CORVANE_SHA_X86
    if (usesShaInstructions())
    {
        processWithShaInstructions (state, data, numBlocks);
        return;
    }
   #endif

    processPlain (state, data, numBlocks);
}

void Sha256::update (const void* data, size_t numBytes) noexcept
{
    auto* bytes = static_cast<const juce::uint8*> (data);
    totalBytes += numBytes;

    if (numPending > 0)
    {
        // With 50 bytes pending and 100 arriving, 14 complete the block, 64 are processed straight
        // from the caller's memory and 22 become pending.
        const auto taken = juce::jmin (numBytes, sizeof (pending) - numPending);
        std::memcpy (pending + numPending, bytes, taken);
        numPending += taken;
        bytes += taken;
        numBytes -= taken;

        if (numPending < sizeof (pending))
            return;

        processBlocks (pending, 1);
        numPending = 0;
    }

    if (const auto whole = numBytes / 64; whole > 0)
    {
        processBlocks (bytes, whole);
        bytes += whole * 64;
        numBytes -= whole * 64;
    }

    // pending is empty by now, so the remainder, at most 63 bytes, goes to its start.
    if (numBytes > 0)
    {
        std::memcpy (pending, bytes, numBytes);
        numPending = numBytes;
    }
}

Sha256::Digest Sha256::finish() noexcept
{
    // Taken before the padding goes through update(), which adds to totalBytes.
    const auto bitCount = totalBytes * 8;
    juce::uint8 tail[72] = { 0x80 };
    // Pending bytes, padding and the 8 length bytes must end exactly on a block: 3 pending take 53
    // (64 in all), while 56 take 64 and spill into a second block (128). That maximum of 64 + 8 is
    // why tail has 72 bytes.
    const auto padding = (numPending < 56 ? 56 - numPending : 120 - numPending);

    for (int i = 0; i < 8; ++i)
        tail[padding + (size_t) i] = (juce::uint8) (bitCount >> (56 - 8 * i));

    update (tail, padding + 8);

    Digest result;

    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            result[(size_t) (4 * i + j)] = (juce::uint8) (state[i] >> (24 - 8 * j));

    return result;
}

Sha256::Digest Sha256::of (const void* data, size_t numBytes) noexcept
{
    Sha256 hash;
    hash.update (data, numBytes);
    return hash.finish();
}
