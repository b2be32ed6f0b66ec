/*
 * Counts how often a path is opened by draining its inotify events; if the watch could not be set
 * up, opens() returns -1.
 */
#include "support/FileOpenCounter.h"

#include <QFile>
#include <sys/inotify.h>
#include <unistd.h>

namespace quillmar::test {

FileOpenCounter::FileOpenCounter(const QString& path)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 &&
        ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileOpenCounter::~FileOpenCounter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int FileOpenCounter::opens() {
    if (fd_ < 0) {
        return -1;
    }
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        // The descriptor does not block, so an empty queue ends the loop here. The total carries
        // over from call to call.
        if (length <= 0) {
            return opens_;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->mask & IN_OPEN) {
                ++opens_;
            }
            // Events vary in length, as len bytes of name follow the fixed part.
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace quillmar::test
