#pragma once

#include <QByteArrayView>
#include <optional>

namespace quillmar {

// What the first bytes of an image say about it.
struct ImageHeader {
    long long pixelWidth = 0;
    long long pixelHeight = 0;
    // The EXIF orientation (1 is upright), when the image records one.
    std::optional<long long> orientation;
    // Dots per inch, when the image records them.
    std::optional<double> horizontalResolution;
    std::optional<double> verticalResolution;
};

// Reads pixel size, orientation and resolution from the start of a PNG, JPEG
// (SOF, JFIF, EXIF), GIF, BMP, WebP or TIFF file. The bytes are untrusted and
// may stop anywhere: every field is bounds-checked, offsets are followed only
// inside the bytes given, and a header that is cut off or malformed gives none
// rather than a guess. Nothing is decoded beyond the header.
class ImageHeaderReader {
public:
    static std::optional<ImageHeader> read(QByteArrayView bytes);
};

} // namespace quillmar
