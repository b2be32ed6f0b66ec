#pragma once

#include "widgets/MDMediaImage.h"

#include <QByteArray>
#include <QString>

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
    static MDMediaImage decodeImageFile(const QString& path);
    // The first page of a PDF, sized in points as its page.
    static MDMediaImage decodePdfFile(const QString& path);
    static MDMediaImage decodePdf(const QByteArray& data);
};

} // namespace quillmar
