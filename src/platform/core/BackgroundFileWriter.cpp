#include "platform/core/BackgroundFileWriter.h"

#include "platform/core/AtomicWrite.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace quillmar {

BackgroundFileWriter::BackgroundFileWriter()
    : pool_(std::make_unique<QThreadPool>()) {
    pool_->setObjectName(QStringLiteral("com.corvantis.quillmar.file-writer"));
    pool_->setMaxThreadCount(1);
}

BackgroundFileWriter::~BackgroundFileWriter() {
    flush();
}

BackgroundFileWriter& BackgroundFileWriter::shared() {
    static auto* writer = [] {
        // Writes still under way when the application object goes would run
        // on while the process tears down what they use.
        qAddPostRoutine([] { BackgroundFileWriter::shared().flush(); });
        return new BackgroundFileWriter;
    }();
    return *writer;
}

void BackgroundFileWriter::write(const QString& path, QByteArray bytes, Completion completion) {
    const std::lock_guard lock(mutex_);
    if (!pending_.contains(path)) {
        order_.push_back(path);
    }
    pending_.insert(path, Pending{std::move(bytes), std::move(completion)});
    if (!std::exchange(isDrainQueued_, true)) {
        pool_->start([this] {
            std::unique_lock drainLock(mutex_);
            while (writeNext(drainLock)) {
            }
            isDrainQueued_ = false;
        });
    }
}

void BackgroundFileWriter::flush() {
    std::unique_lock lock(mutex_);
    while (writeNext(lock)) {
    }
}

bool BackgroundFileWriter::writeNext(std::unique_lock<std::mutex>& lock) {
    // One write at a time: two of one file could otherwise land in the
    // wrong order.
    writeEnded_.wait(lock, [this] { return !isWriting_; });
    if (order_.empty()) {
        return false;
    }
    const QString path = order_.front();
    order_.pop_front();
    const Pending next = pending_.take(path);
    isWriting_ = true;
    lock.unlock();
    const auto written = writeFileAtomically(path, next.bytes);
    if (next.completion) {
        next.completion(written);
    }
    lock.lock();
    isWriting_ = false;
    writeEnded_.notify_all();
    return true;
}

} // namespace quillmar
