#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace quillmar {

// Tells one stored version of a secret file from another without reading it
// whole: the file's size and its first and last bytes. Every seal draws a new
// nonce, makes a new authentication tag and stamps "updatedAt" in the header;
// whatever the order of the envelope's two keys, the header and the nonce, or
// the header and the tag, lie within those bytes. So a file sealed again never
// keeps its stamp, while one that was only touched, or copied back as it was,
// does. (A change inside the sealed box that keeps its size and both ends
// leaves a box that no longer opens, so no text is lost by missing it.)
struct SecretEnvelopeStamp {
    // How many bytes of each end are kept; the header and the ends of the box
    // fit many times over.
    static constexpr qsizetype endLength = 16 * 1024;

    qint64 size = 0;
    // The first endLength bytes, or the whole file when it is shorter.
    QByteArray head;
    // The last endLength bytes after the head; empty when the head holds it all.
    QByteArray tail;

    static SecretEnvelopeStamp of(QByteArrayView bytes);

    friend bool operator==(const SecretEnvelopeStamp&, const SecretEnvelopeStamp&) = default;
};

} // namespace quillmar
