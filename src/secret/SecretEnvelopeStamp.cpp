/*
 * Builds a file's stamp from its size and copies of its two ends, which never overlap.
 */
#include "secret/SecretEnvelopeStamp.h"

#include <algorithm>

namespace quillmar {

SecretEnvelopeStamp SecretEnvelopeStamp::of(QByteArrayView bytes) {
    const qsizetype headLength = std::min(bytes.size(), endLength);
    // Of 20000 bytes the head takes 16384 and the tail the other 3616; of 40000 each takes 16384.
    const qsizetype tailLength = std::min(bytes.size() - headLength, endLength);
    return {bytes.size(), bytes.first(headLength).toByteArray(),
            bytes.last(tailLength).toByteArray()};
}

} // namespace quillmar
