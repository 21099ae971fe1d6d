// KeymapWatch: one fetch per burst of changes, one more for a change that
// comes while a fetch is under way, none without a change; a change counts
// from the look at the server's news before the one that saw it.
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
    watch.looked(t - 10ms);
    EXPECT_FALSE(watch.due(t));
    // Looks every 10 ms, each seeing a change of the burst.
    for (const auto at : {t, t + 10ms, t + 20ms}) {
        watch.changed(at);
        watch.looked(at);
    }
    EXPECT_FALSE(watch.due(t + 10ms + KeymapWatch::settle - 1ms));
    ASSERT_TRUE(watch.due(t + 10ms + KeymapWatch::settle));
    watch.fetch_started();
    EXPECT_EQ(watch.state(), State::fetching);
    EXPECT_FALSE(watch.due(t + 1s));
    watch.fetch_done(t + 100ms);
    EXPECT_EQ(watch.state(), State::current);
    EXPECT_FALSE(watch.due(t + 1h));
}

TEST(KeymapWatch, AChangeThatCameWhileNobodyLookedIsDueAtOnce)
{
    // The script was idle for a second: the change seen now is older than
    // the settling time, however recent it may look.
    KeymapWatch watch;
    const auto t = Clock::now();
    watch.looked(t);
    watch.changed(t + 1s);
    watch.looked(t + 1s);
    EXPECT_TRUE(watch.due(t + 1s));
    // Seen by a look right after the previous one, it waits.
    KeymapWatch busy;
    busy.looked(t);
    busy.changed(t + 5ms);
    EXPECT_FALSE(busy.due(t + 5ms));
    EXPECT_TRUE(busy.due(t + KeymapWatch::settle));
}

TEST(KeymapWatch, AChangeDuringAFetchGivesOneMoreFetchAfterIt)
{
    KeymapWatch watch;
    const auto t = Clock::now();
    watch.looked(t - 1s);
    watch.changed(t);
    watch.looked(t);
    watch.fetch_started();
    watch.changed(t + 5ms);
    watch.looked(t + 5ms);
    watch.changed(t + 6ms);
    watch.looked(t + 6ms);
    watch.fetch_done(t + 10ms);
    EXPECT_EQ(watch.state(), State::changed);
    EXPECT_FALSE(watch.due(t + 10ms));
    EXPECT_TRUE(watch.due(t + 6ms + KeymapWatch::settle));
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
