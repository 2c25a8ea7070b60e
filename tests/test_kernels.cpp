#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "renderer/kernels/Kernels.h"

namespace {

using kernels::Level;

// Rows of random bytes, the same for every kernel asked to convert them.
std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& random) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

// The bytes `kernel` (a member of the table) leaves in an output of `n` bytes prefilled with
// the same random bytes each time.
template <class Run>
std::vector<uint8_t> Output(const kernels::Table& table, size_t n, Run run) {
    std::mt19937 random(3);
    std::vector<uint8_t> out = RandomBytes(n, random);
    run(table, out.data());
    return out;
}

// Every row kernel of every level this CPU has writes what the generic one writes, bytes
// around the groups of the vector versions included, for every length around their groups
// (eight or sixteen pixels, four halved, five swapped) and pixels keyed or not.
TEST(Kernels, EveryLevelWritesWhatTheGenericKernelWrites) {
    std::mt19937 random(5);
    const kernels::Table& generic = kernels::TableFor(Level::Generic);
    for (Level level : kernels::SupportedLevels()) {
        const kernels::Table& table = kernels::TableFor(level);
        EXPECT_EQ(table.level, level);
        for (int n = 0; n <= 40; ++n) {
            const std::vector<uint8_t> rgb = RandomBytes(12 * size_t(n) + 16, random);
            std::vector<uint8_t> keyed = RandomBytes(2 * size_t(n), random);
            const uint16_t key = 0x1234;
            for (int k = 0; k < n; ++k) {
                if (random() % 3 == 0 || (k > n / 3 && k < n / 2)) {
                    memcpy(&keyed[2 * size_t(k)], &key, 2);
                }
            }
            const size_t bytes = 3 * size_t(n) + 8;
            auto halve = [&](const kernels::Table& t, uint8_t* out) {
                t.halveRow(rgb.data(), rgb.data() + 6 * size_t(n) + 8, n, out);
            };
            auto swap = [&](const kernels::Table& t, uint8_t* out) {
                t.rgbToBgr(rgb.data(), n, out);
            };
            auto blit = [&](const kernels::Table& t, uint8_t* out) {
                t.keyedRow(keyed.data(), n, key, out);
            };
            const std::string what = std::string(kernels::Name(level)) + ", " + std::to_string(n);
            EXPECT_EQ(Output(table, bytes, halve), Output(generic, bytes, halve)) << what;
            EXPECT_EQ(Output(table, bytes, swap), Output(generic, bytes, swap)) << what;
            EXPECT_EQ(Output(table, bytes, blit), Output(generic, bytes, blit)) << what;
        }
    }
}

// VARNEL_KERNELS names a level; an unknown name or a level the CPU lacks gives the best
// one it has, as does no name.
TEST(Kernels, ChosenByNameOrFromTheCpu) {
    const Level best = kernels::SupportedLevels().back();
    EXPECT_EQ(kernels::ChooseLevel(nullptr), best);
    EXPECT_EQ(kernels::ChooseLevel("generic"), Level::Generic);
    EXPECT_EQ(kernels::ChooseLevel("sse3"), best);
    EXPECT_EQ(kernels::ChooseLevel(""), best);
    for (Level level : {Level::Generic, Level::Sse2, Level::Ssse3, Level::Avx2}) {
        Level parsed = Level::Generic;
        ASSERT_TRUE(kernels::ParseLevel(kernels::Name(level), &parsed));
        EXPECT_EQ(parsed, level);
        EXPECT_EQ(kernels::ChooseLevel(kernels::Name(level)),
                  kernels::Supported(level) ? level : best);
    }
    EXPECT_EQ(kernels::SupportedLevels().front(), Level::Generic);

    // The test hook swaps the table in use and puts the one before back.
    const Level before = kernels::Active().level;
    {
        const kernels::ScopedLevel forced(Level::Generic);
        EXPECT_EQ(kernels::Active().level, Level::Generic);
    }
    EXPECT_EQ(kernels::Active().level, before);
}

}  // namespace
