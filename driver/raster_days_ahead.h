#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "grid/raster.h"

namespace obsgrid {

// The raster's days, made on two worker threads ahead of the thread that
// writes them: while one group of days is written the next is worked out,
// and the two workers take turns, each making every other group into its
// own set of layers, so that both processors weigh while the writes wait
// for the disk's cache. Two groups are held at most. The workers hold
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP, so that they reach only the
// thread that commits and cleans up. A failure of a worker (out of memory)
// is thrown again by day(); a writer that stops early (a failed write)
// stops the workers when this object goes. Where no thread can be started,
// the calling thread makes each group when its first day is asked for.
class RasterDaysAhead {
public:
    // make(day, days) works out the group of days from `day` on into
    // `days`, `daysAtOnce` of them or the rest of the month (rasterDay does).
    using Make = std::function<void(std::size_t day, RasterDays& days)>;

    RasterDaysAhead(std::size_t dayCount, std::size_t daysAtOnce, Make make);
    ~RasterDaysAhead();
    RasterDaysAhead(const RasterDaysAhead&) = delete;
    RasterDaysAhead& operator=(const RasterDaysAhead&) = delete;

    // Day `day`'s layers, once made; days are asked for in order. The layers
    // stay until a later group's day is asked for: then the worker that made
    // them goes on to its next group at once.
    const RasterLayers& day(std::size_t day);

private:
    void work(std::size_t slot);
    void stopWorkers();

    struct Slot {
        RasterDays days;
        bool ready = false;  // made, and not yet written whole
    };
    std::size_t dayCount_;
    std::size_t daysAtOnce_;
    Make make_;
    Slot slots_[2];
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool alone_ = false;  // no worker could be started
    std::exception_ptr failure_;
    std::thread workers_[2];
};

}  // namespace obsgrid
