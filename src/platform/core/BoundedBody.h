#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;

namespace quillmar {

// A body read from a server that is kept whole only up to a bound, so that a
// server sending more than any real answer holds cannot grow it until memory
// runs out. Past the bound the body is marked overflowed, keeps what it had
// and takes nothing more; the transfer should then end and fail with
// tooLargeDescription().
class BoundedBody {
public:
    explicit BoundedBody(qsizetype limit);

    // Appends chunk; false (the body is then overflowed) when it would take
    // the body past the limit.
    bool append(QByteArrayView chunk);
    // Reads what device holds, no more than one byte past the limit; false
    // once the body is overflowed.
    bool readFrom(QIODevice& device);

    bool overflowed() const { return overflowed_; }
    const QByteArray& data() const { return data_; }
    qsizetype limit() const { return limit_; }
    // What the user reads when the body went past the limit.
    QString tooLargeDescription() const;

    // Reads device's bytes into a new body as they arrive. The first read
    // that goes past limit calls onOverflow once, which should end the
    // transfer. The caller reads the rest with readFrom() when the transfer
    // ends.
    static std::shared_ptr<BoundedBody> collect(QIODevice& device, qsizetype limit,
                                                std::function<void()> onOverflow);

private:
    qsizetype limit_;
    QByteArray data_;
    bool overflowed_ = false;
};

} // namespace quillmar
