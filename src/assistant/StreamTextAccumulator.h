#pragma once

#include <QString>
#include <mutex>

namespace quillmar {

// The text streamed so far in one stream. Appended on the main thread and read
// by the stream's completion work; each operation holds the lock throughout,
// so a reader always sees whole pieces.
class StreamTextAccumulator {
public:
    // Appends piece and returns the whole text.
    QString append(const QString& piece);
    QString snapshot() const;
    void reset();

private:
    mutable std::mutex mutex_;
    QString value_;
};

} // namespace quillmar
