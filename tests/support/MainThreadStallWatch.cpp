#include "support/MainThreadStallWatch.h"

#include "support/TestSupport.h"

namespace quillmar::test {

MainThreadStallWatch::MainThreadStallWatch() {
    timer_.setInterval(5);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        longest_ = std::max(longest_, sinceTick_.restart());
        ++ticks_;
    });
    reset();
    timer_.start();
}

std::chrono::milliseconds MainThreadStallWatch::longestStall() {
    const qint64 ticks = ticks_;
    waitUntil([&] { return ticks_ != ticks; });
    return std::chrono::milliseconds(longest_);
}

void MainThreadStallWatch::reset() {
    longest_ = 0;
    sinceTick_.start();
}

} // namespace quillmar::test
