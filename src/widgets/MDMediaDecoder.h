#pragma once

#include "widgets/MDMediaImage.h"

#include <QByteArray>

class QIODevice;
class QThreadPool;

namespace quillmar {

// Decodes media for display. Each function is safe to run on any thread and
// answers a null image when the bytes are no image (or no PDF) it can read.
class MDMediaDecoder {
public:
    MDMediaDecoder() = delete;

    // Pictures larger than this on their long side are decoded scaled down,
    // so that a huge photo cannot take gigabytes; the natural size stays.
    static constexpr int MaximumDecodedSide = 4096;

    // An image in any format the image plugins read; its size in points
    // follows its resolution (72 dots per inch when it names none).
    static MDMediaImage decodeImage(const QByteArray& data);
    // The first page of a PDF, sized in points as its page.
    static MDMediaImage decodePdf(const QByteArray& data);
    // The same from a random-access device, of which only the parts the first
    // page needs are read.
    static MDMediaImage decodePdf(QIODevice& device);

    // The threads that media widgets decode on, a few of their own: never the
    // global pool, which loads the notes.
    static QThreadPool& pool();
};

} // namespace quillmar
