#pragma once

#include "platform/core/FileIdentity.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

// Finds out off the main thread which version of a file is on disk: its
// identity with the digest of its bytes (FileIdentity::ofContentAt()), to be
// compared with the digest of the version last read or written. However long
// the file, the main thread only starts the check and takes its result, which
// comes back with a queued call.
//
// One check runs at a time: starting another, cancel() and the end of the
// object drop the result of the one before, which may describe a file that
// has changed since. Main thread only.
class FileContentCheck {
public:
    // What is on disk; none when nothing readable is there or it changed
    // while it was read.
    using Completion = std::function<void(const std::optional<FileIdentity>& onDisk)>;

    FileContentCheck() = default;
    FileContentCheck(const FileContentCheck&) = delete;
    FileContentCheck& operator=(const FileContentCheck&) = delete;

    void start(const QByteArray& nativePath, Completion completion);
    void cancel();
    bool isRunning() const { return running_; }

private:
    // Counts the checks started; a result is taken only while it is the last.
    // Results hold it weakly, so that none outlives the object.
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
    bool running_ = false;
};

} // namespace quillmar
