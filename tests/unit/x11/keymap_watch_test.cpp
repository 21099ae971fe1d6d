// KeymapWatch: one fetch per burst of changes, one more for a change that
// comes while a fetch is under way, none without a change.
#include "platform/x11/keymap_watch.h"

#include <gtest/gtest.h>

namespace glimwerk::x11 {
namespace {

using namespace std::chrono_literals;
using State = KeymapWatch::State;

TEST(KeymapWatch, ABurstOfChangesGivesOneFetchOnceItHasSettled)
{
    KeymapWatch watch;
    const auto t = Clock::now();
    EXPECT_FALSE(watch.due(t));
    watch.changed(t);
    watch.changed(t + 10ms);
    watch.changed(t + 20ms);
    EXPECT_FALSE(watch.due(t + 20ms + KeymapWatch::settle - 1ms));
    ASSERT_TRUE(watch.due(t + 20ms + KeymapWatch::settle));
    watch.fetch_started();
    EXPECT_EQ(watch.state(), State::fetching);
    EXPECT_FALSE(watch.due(t + 1s));
    watch.fetch_done(t + 100ms);
    EXPECT_EQ(watch.state(), State::current);
    EXPECT_FALSE(watch.due(t + 1h));
}

TEST(KeymapWatch, AChangeDuringAFetchGivesOneMoreFetchAfterIt)
{
    KeymapWatch watch;
    const auto t = Clock::now();
    watch.changed(t);
    watch.fetch_started();
    watch.changed(t + 5ms);
    watch.changed(t + 6ms);
    watch.fetch_done(t + 10ms);
    EXPECT_EQ(watch.state(), State::changed);
    EXPECT_FALSE(watch.due(t + 10ms));
    EXPECT_TRUE(watch.due(t + 10ms + KeymapWatch::settle));
    watch.fetch_started();
    watch.fetch_done(t + 50ms);
    EXPECT_EQ(watch.state(), State::current);
}

TEST(KeymapWatch, AFetchThatCouldNotBeAskedForIsDueAgainAtOnce)
{
    KeymapWatch watch;
    const auto t = Clock::now();
    watch.changed(t);
    watch.fetch_started();
    watch.changed(t + 1ms);
    watch.fetch_failed(t + 2ms);
    EXPECT_TRUE(watch.due(t + 2ms));
    watch.fetch_started();
    watch.fetch_done(t + 3ms);
    EXPECT_EQ(watch.state(), State::current);
}

}  // namespace
}  // namespace glimwerk::x11
