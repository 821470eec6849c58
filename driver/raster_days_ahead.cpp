#include "driver/raster_days_ahead.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "files/interrupts.h"

namespace obsgrid {

RasterDaysAhead::RasterDaysAhead(std::size_t dayCount, std::size_t daysAtOnce, Make make)
    : dayCount_(dayCount),
      daysAtOnce_(std::max<std::size_t>(daysAtOnce, 1)),
      make_(std::move(make)) {
    // The workers start with the signals held, as they inherit this thread's
    // mask: none can reach them before they hold them themselves.
    const InterruptsHeld held;
    try {
        for (std::size_t k = 0; k < 2; ++k) workers_[k] = std::thread([this, k] { work(k); });
    } catch (const std::system_error&) {
        // No thread to be had (a limit on processes): this thread makes the
        // days itself, as they are asked for.
        stopWorkers();
        alone_ = true;
    }
}

RasterDaysAhead::~RasterDaysAhead() { stopWorkers(); }

void RasterDaysAhead::stopWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

void RasterDaysAhead::work(std::size_t k) {
    holdInterruptsInThisThread();
    try {
        Slot& slot = slots_[k];
        for (std::size_t day = k * daysAtOnce_; day < dayCount_; day += 2 * daysAtOnce_) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || !slot.ready; });
                if (stop_) return;
            }
            // The writer never looks at a slot that is not ready.
            make_(day, slot.days);
            if (slot.days.first != day || slot.days.count != std::min(daysAtOnce_, dayCount_ - day))
                throw std::logic_error("the raster's days came in other groups than planned");
            {
                const std::lock_guard lock(mutex_);
                slot.ready = true;
            }
            changed_.notify_all();
        }
    } catch (...) {
        {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        changed_.notify_all();
    }
}

const RasterLayers& RasterDaysAhead::day(std::size_t day) {
    if (alone_) {
        RasterDays& days = slots_[0].days;
        if (day < days.first || day >= days.first + days.count)
            make_(day - day % daysAtOnce_, days);
        return days.layers[day - days.first];
    }
    std::unique_lock lock(mutex_);
    // A group whose days all came before is written: its worker may make
    // the next one in its place now, not only once this day is ready.
    bool freed = false;
    for (Slot& slot : slots_) {
        if (slot.ready && slot.days.first + slot.days.count <= day) {
            slot.ready = false;
            freed = true;
        }
    }
    if (freed) changed_.notify_all();
    for (;;) {
        for (const Slot& slot : slots_) {
            const RasterDays& d = slot.days;
            if (slot.ready && day >= d.first && day < d.first + d.count)
                return d.layers[day - d.first];
        }
        if (failure_) std::rethrow_exception(failure_);
        changed_.wait(lock);
    }
}

}  // namespace obsgrid
