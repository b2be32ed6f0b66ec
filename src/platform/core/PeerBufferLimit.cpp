#include "platform/core/PeerBufferLimit.h"

#include <QCoreApplication>
#include <atomic>

namespace quillmar::PeerBufferLimit {

namespace {

std::atomic<qsizetype>& bound() {
    static std::atomic<qsizetype> value = defaultBytes;
    return value;
}

} // namespace

qsizetype bytes() {
    return bound().load(std::memory_order_relaxed);
}

QString tooLargeDescription() {
    return tooLargeDescription(bytes());
}

QString tooLargeDescription(qsizetype limit) {
    //: Error of a server, agent or tool server that sent more than we keep at
    //: once; %1 is the limit in MiB.
    return QCoreApplication::translate("PeerBufferLimit",
                                       "The answer was larger than %1 MiB, so it was not read "
                                       "further.")
        .arg(QString::number(double(limit) / (1024 * 1024), 'g', 3));
}

Override::Override(qsizetype bytes)
    : previous_(bound().exchange(bytes)) {}

Override::~Override() {
    bound().store(previous_);
}

} // namespace quillmar::PeerBufferLimit
