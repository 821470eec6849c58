#include "driver/raster_days_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace obsgrid {
namespace {

// A made group: each day's first layer holds one value, the day's number.
void makeDays(std::size_t first, std::size_t daysAtOnce, std::size_t dayCount, RasterDays& days) {
    days.first = first;
    days.count = std::min(daysAtOnce, dayCount - first);
    days.held.assign(days.count, 0);
    days.layers.assign(days.count, RasterLayers{});
    for (std::size_t d = 0; d < days.count; ++d) {
        days.held[d] = static_cast<FileFloat>(first + d);
        days.layers[d][0] = std::span<FileFloat>(&days.held[d], 1);
    }
}

TEST(RasterDaysAhead, GivesEveryDayInOrderWhateverTheGroups) {
    struct Case {
        std::size_t dayCount;
        std::size_t daysAtOnce;
    };
    for (const Case c :
         {Case{31, 4}, Case{31, 1}, Case{31, 2}, Case{3, 4}, Case{8, 4}, Case{1, 1}}) {
        std::atomic<int> groupsMade = 0;
        RasterDaysAhead ahead(c.dayCount, c.daysAtOnce, [&](std::size_t day, RasterDays& days) {
            makeDays(day, c.daysAtOnce, c.dayCount, days);
            ++groupsMade;
        });
        for (std::size_t day = 0; day < c.dayCount; ++day) {
            const RasterLayers& layers = ahead.day(day);
            ASSERT_EQ(layers[0].size(), 1u);
            EXPECT_EQ(layers[0][0], static_cast<FileFloat>(day))
                << c.dayCount << " days, " << c.daysAtOnce << " at once";
        }
        EXPECT_EQ(groupsMade, static_cast<int>((c.dayCount + c.daysAtOnce - 1) / c.daysAtOnce));
    }
}

// Once the writer has asked for a later group's day, the group before is
// written: its worker goes on to its next group at once, without waiting
// for the day asked for to be ready. Here the second group is made only
// once the third has begun, which a worker held back would never do.
TEST(RasterDaysAhead, AWorkerGoesOnOnceTheWriterHasMovedPastItsGroup) {
    constexpr std::size_t dayCount = 12;
    constexpr std::size_t daysAtOnce = 4;
    std::mutex mutex;
    std::condition_variable changed;
    bool thirdBegun = false;
    bool gaveUp = false;
    RasterDaysAhead ahead(dayCount, daysAtOnce, [&](std::size_t day, RasterDays& days) {
        std::unique_lock lock(mutex);
        if (day == 2 * daysAtOnce) {
            thirdBegun = true;
            changed.notify_all();
        }
        if (day == daysAtOnce &&
            !changed.wait_for(lock, std::chrono::seconds(10), [&] { return thirdBegun; }))
            gaveUp = true;
        lock.unlock();
        makeDays(day, daysAtOnce, dayCount, days);
    });
    for (std::size_t day = 0; day < dayCount; ++day)
        EXPECT_EQ(ahead.day(day)[0][0], static_cast<FileFloat>(day));
    EXPECT_FALSE(gaveUp) << "the third group began only after the second was made";
}

// A failure of a worker (out of memory) is thrown again by day(), at the
// latest when the failed group's first day is asked for.
TEST(RasterDaysAhead, AFailureWhileMakingDaysReachesTheWriter) {
    RasterDaysAhead ahead(12, 4, [&](std::size_t day, RasterDays& days) {
        if (day == 4) throw std::bad_alloc();
        makeDays(day, 4, 12, days);
    });
    bool thrown = false;
    for (std::size_t day = 0; day < 12 && !thrown; ++day) {
        try {
            EXPECT_EQ(ahead.day(day)[0][0], static_cast<FileFloat>(day));
        } catch (const std::bad_alloc&) {
            thrown = true;
            EXPECT_LE(day, 4u);
        }
    }
    EXPECT_TRUE(thrown);
}

// A writer that stops early (a failed write) leaves no worker behind: the
// object goes while workers wait for their slots.
TEST(RasterDaysAhead, AWriterThatStopsEarlyStopsTheWorkers) {
    std::atomic<int> groupsMade = 0;
    {
        RasterDaysAhead ahead(31, 2, [&](std::size_t day, RasterDays& days) {
            makeDays(day, 2, 31, days);
            ++groupsMade;
        });
        EXPECT_EQ(ahead.day(0)[0][0], 0u);
    }
    EXPECT_LE(groupsMade, 4);
}

}  // namespace
}  // namespace obsgrid
