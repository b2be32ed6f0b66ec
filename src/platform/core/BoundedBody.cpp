/*
 * Gathers a device's bytes in memory up to a fixed limit. The first chunk that does not fit is
 * refused whole and sets a flag, after which later calls fail without reading.
 */
#include "platform/core/BoundedBody.h"

#include "platform/core/PeerBufferLimit.h"

#include <QIODevice>
#include <algorithm>

namespace quillmar {

BoundedBody::BoundedBody(qsizetype limit)
    : limit_(limit) {}

bool BoundedBody::append(QByteArrayView chunk) {
    if (overflowed_)
        return false;
    // Subtracting avoids a sum that could overflow: with a limit of 10 and 8 bytes held, 2 more
    // fit and 3 do not.
    if (chunk.size() > limit_ - data_.size()) {
        overflowed_ = true;
        return false;
    }
    data_ += chunk;
    return true;
}

bool BoundedBody::readFrom(QIODevice& device) {
    if (overflowed_)
        return false;
    // One byte more than fits is enough to know the body is too large.
    const qint64 wanted = std::min<qint64>(device.bytesAvailable(), limit_ - data_.size() + 1);
    return wanted <= 0 || append(device.read(wanted));
}

QString BoundedBody::tooLargeDescription() const {
    return PeerBufferLimit::tooLargeDescription(limit_);
}

std::shared_ptr<BoundedBody> BoundedBody::collect(QIODevice& device, qsizetype limit,
                                                  std::function<void()> onOverflow) {
    auto body = std::make_shared<BoundedBody>(limit);
    // The connection shares ownership of the body, so the body outlives a caller that drops its
    // pointer early.
    QObject::connect(&device, &QIODevice::readyRead, &device,
                     [&device, body, onOverflow = std::move(onOverflow)] {
                         if (!body->overflowed() && !body->readFrom(device))
                             onOverflow();
                     });
    return body;
}

} // namespace quillmar
