#include "driver/raster_days_ahead.h"

#include "files/interrupts.h"

namespace obsgrid {

RasterDaysAhead::RasterDaysAhead(std::size_t dayCount, Make make)
    : dayCount_(dayCount), make_(std::move(make)) {
    // The worker starts with the signals held, as it inherits this thread's
    // mask: none can reach it before it holds them itself.
    const InterruptsHeld held;
    worker_ = std::thread([this] { work(); });
}

RasterDaysAhead::~RasterDaysAhead() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void RasterDaysAhead::work() {
    holdInterruptsInThisThread();
    try {
        std::size_t day = 0;
        for (std::size_t k = 0; day < dayCount_; k ^= 1) {
            Slot& slot = slots_[k];
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || !slot.ready; });
                if (stop_) return;
            }
            // The writer never looks at a slot that is not ready.
            make_(day, slot.days);
            day = slot.days.first + slot.days.count;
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
    std::unique_lock lock(mutex_);
    for (;;) {
        for (Slot& slot : slots_) {
            const RasterDays& d = slot.days;
            if (!slot.ready || day < d.first || day >= d.first + d.count) continue;
            // The other group's days came before: written, so it may be made again.
            Slot& other = &slot == &slots_[0] ? slots_[1] : slots_[0];
            if (other.ready && other.days.first < d.first) {
                other.ready = false;
                lock.unlock();
                changed_.notify_all();
            }
            return d.layers[day - d.first];
        }
        if (failure_) std::rethrow_exception(failure_);
        changed_.wait(lock);
    }
}

}  // namespace obsgrid
