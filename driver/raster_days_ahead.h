#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "grid/raster.h"

namespace obsgrid {

// The raster's days, made on a second thread a group ahead of the thread
// that writes them: while one group is written the next is worked out.
// Two groups are held at most. The worker holds SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and SIGTSTP, so that they reach only the thread that commits and
// cleans up. A failure of the worker (out of memory) is thrown again by
// day(); a writer that stops early (a failed write) stops the worker when
// this object goes.
class RasterDaysAhead {
public:
    // make(day, days) works out the group of days from `day` on into `days`
    // (rasterDay does).
    using Make = std::function<void(std::size_t day, RasterDays& days)>;

    RasterDaysAhead(std::size_t dayCount, Make make);
    ~RasterDaysAhead();
    RasterDaysAhead(const RasterDaysAhead&) = delete;
    RasterDaysAhead& operator=(const RasterDaysAhead&) = delete;

    // Day `day`'s layers, once made; days are asked for in order. The layers
    // stay until a later group's day is asked for.
    const RasterLayers& day(std::size_t day);

private:
    void work();

    struct Slot {
        RasterDays days;
        bool ready = false;  // made, and not yet written whole
    };
    std::size_t dayCount_;
    Make make_;
    Slot slots_[2];
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread worker_;
};

}  // namespace obsgrid
