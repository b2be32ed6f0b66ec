#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

namespace quillmar::test {

// How long the main thread goes without serving its event loop: a timer
// ticks there every few milliseconds from construction on, and the longest
// gap between two ticks is the longest the window could not have painted.
class MainThreadStallWatch : public QObject {
public:
    MainThreadStallWatch();

    // The longest gap since construction or reset(), once the event loop has
    // served the next tick: a stall that just ended counts too.
    std::chrono::milliseconds longestStall();
    // Starts measuring again from now.
    void reset();

private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
    qint64 longest_ = 0;
    qint64 ticks_ = 0;
};

} // namespace quillmar::test
