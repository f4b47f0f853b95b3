// An hour of a busy session through the built module (see endurance_session.h): random
// automation of all parameters, notes, mode switches and transport jumps, in blocks of odd and
// even sizes. Every sample stays finite and within full scale.
//
// The sanitizer build plays the first three minutes of the same session instead (CMake sets
// MB_ENDURANCE_DEFAULT_SECONDS): the Release suite has played the hour, and the instrumented
// build is there to catch faults, which a few minutes of everything the session does will show.
// MB_ENDURANCE_SECONDS sets another length at run time, for a quick look or a longer soak.
// bench_integration_endurance plays the same session and reports the cost per block.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "host/test_host.h"
#include "integration/endurance_session.h"

#ifndef MB_ENDURANCE_DEFAULT_SECONDS
#define MB_ENDURANCE_DEFAULT_SECONDS 3600.0
#endif

namespace {

double enduranceSeconds() {
    const char* text = std::getenv("MB_ENDURANCE_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : MB_ENDURANCE_DEFAULT_SECONDS;
}

TEST(Endurance, ALongBusySessionStaysFiniteAndWithinFullScale) {
    mbtest::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    mbtest::Host host;
    mbtest::Instance inst(module, host);
    ASSERT_TRUE(inst.activate(endurance::kRate, 1, endurance::kMaxBlock));
    const clap_plugin_t* plugin = inst.clapPlugin();
    ASSERT_TRUE(plugin->start_processing(plugin));
    endurance::Session session(plugin, 20261215);
    ASSERT_EQ(session.parameterCount(), 65u);

    const uint32_t blockSizes[] = {1, 32, 64, 128, 256, 441, 512, 512, 512, 1024};
    std::mt19937 rng(5);
    const auto total = static_cast<int64_t>(enduranceSeconds() * endurance::kRate);
    int64_t rendered = 0, nonFinite = 0, beyondFullScale = 0, soundingBlocks = 0, blocks = 0;
    float peak = 0.0f;
    while (rendered < total) {
        session.prepare(blockSizes[rng() % std::size(blockSizes)]);
        ASSERT_NE(session.process(), CLAP_PROCESS_ERROR) << "at sample " << rendered;
        float blockPeak = 0.0f;
        for (uint32_t i = 0; i < session.frames(); ++i) {
            for (const float x : {session.left()[i], session.right()[i]}) {
                if (!std::isfinite(x))
                    ++nonFinite;
                else if (std::fabs(x) > 1.0f)
                    ++beyondFullScale;
                else
                    blockPeak = std::max(blockPeak, std::fabs(x));
            }
        }
        if (nonFinite + beyondFullScale > 0)
            FAIL() << nonFinite << " samples not finite and " << beyondFullScale
                   << " beyond full scale in the block at sample " << rendered;
        peak = std::max(peak, blockPeak);
        if (blockPeak > 1e-3f) ++soundingBlocks;
        rendered += session.frames();
        ++blocks;
    }
    plugin->stop_processing(plugin);
    EXPECT_GT(peak, 0.1f);
    EXPECT_GT(soundingBlocks, blocks / 4) << "the session was mostly silent";
    std::printf("endurance: %.0f s of audio in %lld blocks, peak %.3f, %.0f%% of blocks sounding\n",
                static_cast<double>(rendered) / endurance::kRate, static_cast<long long>(blocks),
                peak, 100.0 * static_cast<double>(soundingBlocks) / static_cast<double>(blocks));
}

} // namespace
