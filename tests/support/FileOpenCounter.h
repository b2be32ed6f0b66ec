#pragma once

#include <QString>

namespace quillmar::test {

// Counts the times a file is opened, by anyone, from construction on: an
// inotify watch on the file. The kernel queues each event as the open
// happens, so after the code under test returns its opens are all counted.
// Opens and closes are both watched, since inotify merges identical events
// that follow each other unread.
class FileOpenCounter {
public:
    explicit FileOpenCounter(const QString& path);
    ~FileOpenCounter();
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;

    // The opens so far; -1 when the file could not be watched.
    int opens();

private:
    int fd_ = -1;
    int opens_ = 0;
};

} // namespace quillmar::test
