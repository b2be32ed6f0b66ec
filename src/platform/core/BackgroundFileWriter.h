#pragma once

#include "platform/core/FileError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

namespace quillmar {

// Writes small files that change often (the preferences, the interface
// state) off the calling thread, so that a disk that is slow to flush never
// holds up the window. One write runs at a time, on a thread of the writer's
// own, in the order the files were asked for, each file replaced atomically
// (writeFileAtomically()). A file asked to be written again before its write
// has started is written once, with the latest bytes; one asked while its
// write runs is written again after it. So each file ends with the last
// bytes asked for, and never goes back to older ones.
//
// Whoever keeps the content keeps it in memory as the truth; the file
// follows. flush() waits until everything asked for is on disk: the end of
// the application and of the desktop session call it.
class BackgroundFileWriter {
public:
    // Runs on the thread that wrote, once the write has ended.
    using Completion = std::function<void(const std::expected<void, FileError>&)>;

    BackgroundFileWriter();
    // Flushes.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // The writer of the process's settings and state files. It is never
    // destroyed, so writes asked for while the process ends still land, and
    // it is flushed as the application object goes, before the process
    // tears down what the writes use.
    static BackgroundFileWriter& shared();

    // Asks for bytes to replace the file at path. The completion of a write
    // replaced by a later one for the same file is dropped with it.
    void write(const QString& path, QByteArray bytes, Completion completion = {});
    // Returns once every write asked for before the call has ended. Writes
    // that have not started run on the calling thread, so a flush never
    // waits for the writer's thread to come free.
    void flush();

    // The thread the writes run on, one at most.
    QThreadPool& threadPool() { return *pool_; }

private:
    struct Pending {
        QByteArray bytes;
        Completion completion;
    };

    // Runs the next write asked for, once none runs; false when there is
    // none. Called with the lock held, which it releases while writing.
    bool writeNext(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable writeEnded_;
    // Paths in the order they were asked for, each once, with their bytes.
    std::deque<QString> order_;
    QHash<QString, Pending> pending_;
    bool isWriting_ = false;
    // The writer's thread has been asked to take the writes and has not
    // seen the last of them yet.
    bool isDrainQueued_ = false;
    std::unique_ptr<QThreadPool> pool_;
};

} // namespace quillmar
