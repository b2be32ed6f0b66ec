#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <optional>
#include <type_traits>

namespace quillmar {

// Runs work on the main thread and returns its result: inline when already
// there (or when there is no application object), otherwise by a blocking hop
// onto the main event loop that the calling thread waits for. The main thread
// must never wait for the caller, or both stop.
template <typename Work> auto runOnMainThreadAndWait(Work&& work) -> std::invoke_result_t<Work> {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        return work();
    }
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            application, [&] { work(); }, Qt::BlockingQueuedConnection);
    } else {
        std::optional<Result> result;
        QMetaObject::invokeMethod(
            application, [&] { result.emplace(work()); }, Qt::BlockingQueuedConnection);
        return std::move(*result);
    }
}

} // namespace quillmar
