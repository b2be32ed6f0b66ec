/*
 * Recognizes an image format by its leading bytes and walks that format's header structures for
 * pixel size, orientation and resolution. ImageHeaderReader::read() picks one reader per
 * signature; PNG, JPEG, WebP and TIFF lead through a loop over chunks, segments or directory
 * entries, GIF and BMP through fixed offsets. All of them read through Bytes, whose empty results
 * end a loop or make the reader give up. EXIF blocks inside other formats go through the same
 * readTiff() as whole TIFF files, and applyExif() merges the outcome into the header found so far.
 */
#include "markdown/ImageHeaderReader.h"

#include <cmath>
#include <cstdint>

namespace quillmar {

namespace {

// Bounds-checked reads of fixed-width fields; a read past the end gives none.
class Bytes {
public:
    explicit Bytes(QByteArrayView bytes)
        : bytes_(bytes) {}

    qsizetype size() const { return bytes_.size(); }
    bool has(qsizetype offset, qsizetype length) const {
        // The length is compared with the bytes left rather than added to the offset, so a huge
        // length taken from the file cannot overflow the sum. Negative values are refused first.
        return offset >= 0 && length >= 0 && offset <= size() && length <= size() - offset;
    }
    std::optional<uint32_t> unsignedAt(qsizetype offset, int width, bool bigEndian) const {
        if (!has(offset, width)) {
            return std::nullopt;
        }
        uint32_t value = 0;
        for (int index = 0; index < width; ++index) {
            // The most significant byte is always taken first. For the little-endian bytes 34 12
            // (hex) and width 2, index 0 reads offset + 1, giving 0x12, and index 1 then makes
            // 0x1234. Widths up to 4 fit the result.
            const auto byte =
                static_cast<uint8_t>(bytes_[offset + (bigEndian ? index : width - 1 - index)]);
            value = (value << 8) | byte;
        }
        return value;
    }
    std::optional<uint32_t> be(qsizetype offset, int width) const {
        return unsignedAt(offset, width, true);
    }
    std::optional<uint32_t> le(qsizetype offset, int width) const {
        return unsignedAt(offset, width, false);
    }
    bool startsWith(qsizetype offset, QByteArrayView text) const {
        return has(offset, text.size()) && bytes_.sliced(offset, text.size()) == text;
    }
    QByteArrayView slice(qsizetype offset, qsizetype length) const {
        // An empty view stands for a stretch that does not fit; readTiff() finds no signature in
        // it, so applyExif() then changes nothing.
        return has(offset, length) ? bytes_.sliced(offset, length) : QByteArrayView();
    }

private:
    QByteArrayView bytes_;
};

constexpr double inchesPerMeter = 0.0254;
constexpr double centimetresPerInch = 2.54;

// Resolution kept as pixels per meter, read as whole dots per inch as image
// libraries report it (2835 per meter is 72 dpi, not 72.009).
double dpiFromPixelsPerMeter(uint32_t perMeter) {
    return std::round(perMeter * inchesPerMeter);
}

// The orientation and resolution tags of a TIFF structure (a TIFF file or an
// EXIF block); with size, also width and height.
struct TiffFields {
    std::optional<long long> width;
    std::optional<long long> height;
    std::optional<long long> orientation;
    std::optional<double> xResolution;
    std::optional<double> yResolution;
    long long resolutionUnit = 2; // inches unless the file says otherwise
};

// Reads the first directory only. Offsets inside a TIFF structure count from its own first byte,
// so the view passed in must start exactly at the byte order mark, not at the enclosing file or
// segment.
std::optional<TiffFields> readTiff(const Bytes& tiff) {
    bool bigEndian = false;
    // The explicit length keeps the zero byte in the comparison; without it "MM\0*" would be cut
    // to "MM".
    if (tiff.startsWith(0, QByteArrayView("II*\0", 4))) {
        bigEndian = false;
    } else if (tiff.startsWith(0, QByteArrayView("MM\0*", 4))) {
        bigEndian = true;
    } else {
        return std::nullopt;
    }
    const auto read = [&](qsizetype offset, int width) {
        return tiff.unsignedAt(offset, width, bigEndian);
    };
    const auto ifd = read(4, 4);
    if (!ifd) {
        return std::nullopt;
    }
    const auto count = read(*ifd, 2);
    if (!count) {
        return std::nullopt;
    }
    TiffFields fields;
    for (uint32_t entry = 0; entry < *count; ++entry) {
        // A two-byte count precedes the 12-byte entries: with the directory at 8, entry 0 is at 10
        // and entry 1 at 22. The casts widen the sum beyond 32 bits, so a large offset does not
        // wrap back into the file.
        const qsizetype at = qsizetype(*ifd) + 2 + qsizetype(entry) * 12;
        const auto tag = read(at, 2);
        const auto type = read(at + 2, 2);
        const auto valueCount = read(at + 4, 4);
        if (!tag || !type || !valueCount) {
            break; // the directory is cut off; keep what was read
        }
        // SHORT (3) and LONG (4) values sit in the entry itself.
        const auto integer = [&]() -> std::optional<long long> {
            if (*valueCount < 1) {
                return std::nullopt;
            }
            // A SHORT fills the first two bytes of the four-byte value field in either byte order,
            // so it is read with width 2 rather than taken from the whole field.
            if (*type == 3) {
                return read(at + 8, 2);
            }
            if (*type == 4) {
                return read(at + 8, 4);
            }
            return std::nullopt;
        };
        // RATIONAL (5): two LONGs at an offset from the TIFF start.
        const auto rational = [&]() -> std::optional<double> {
            // Eight bytes do not fit the entry's value field, so the field holds their offset. The
            // values 144 and 2 give 72; a zero denominator gives none.
            const auto offset = read(at + 8, 4);
            if (*type != 5 || *valueCount < 1 || !offset) {
                return std::nullopt;
            }
            const auto numerator = read(*offset, 4);
            const auto denominator = read(qsizetype(*offset) + 4, 4);
            if (!numerator || !denominator || *denominator == 0) {
                return std::nullopt;
            }
            return double(*numerator) / double(*denominator);
        };
        // A tag that occurs twice takes its last entry, even when that one is unreadable and
        // resets the field to none.
        switch (*tag) {
        case 0x0100:
            fields.width = integer();
            break;
        case 0x0101:
            fields.height = integer();
            break;
        case 0x0112:
            fields.orientation = integer();
            break;
        case 0x011A:
            fields.xResolution = rational();
            break;
        case 0x011B:
            fields.yResolution = rational();
            break;
        case 0x0128:
            fields.resolutionUnit = integer().value_or(2);
            break;
        default:
            break;
        }
    }
    return fields;
}

// The resolution tags in dots per inch; none when the unit is not a length.
void applyTiffResolution(const TiffFields& fields, ImageHeader& header) {
    // A scale of 0 marks a unit without a length. A value of 118 per centimetre becomes 299.72
    // dots per inch; unlike the per-meter values it is not rounded.
    const double scale = fields.resolutionUnit == 2   ? 1.0
                         : fields.resolutionUnit == 3 ? centimetresPerInch
                                                      : 0.0;
    if (scale == 0.0) {
        return;
    }
    if (fields.xResolution) {
        header.horizontalResolution = *fields.xResolution * scale;
    }
    if (fields.yResolution) {
        header.verticalResolution = *fields.yResolution * scale;
    }
}

// The orientation is taken over as it is, but the resolution only when the header has none yet, so
// values from the container itself are kept.
void applyExif(QByteArrayView exif, ImageHeader& header) {
    if (const auto fields = readTiff(Bytes(exif))) {
        header.orientation = fields->orientation;
        if (!header.horizontalResolution && !header.verticalResolution) {
            applyTiffResolution(*fields, header);
        }
    }
}

std::optional<ImageHeader> readPng(const Bytes& png) {
    // Signature, then the IHDR chunk: length, type, width, height.
    if (!png.startsWith(12, "IHDR")) {
        return std::nullopt;
    }
    // The eight signature bytes and the four-byte chunk length put the IHDR type at 12 and its
    // data at 16.
    const auto width = png.be(16, 4);
    const auto height = png.be(20, 4);
    if (!width || !height) {
        return std::nullopt;
    }
    ImageHeader header{*width, *height, {}, {}, {}};
    // The other chunks before the image data: pHYs and eXIf.
    qsizetype at = 8;
    // The walk begins with IHDR itself, which no branch handles and which is simply stepped over.
    // Running out of bytes ends the loop, and the size already read is still returned.
    while (const auto length = png.be(at, 4)) {
        const qsizetype dataStart = at + 8;
        if (png.startsWith(at + 4, "IDAT") || png.startsWith(at + 4, "IEND")) {
            break;
        }
        if (png.startsWith(at + 4, "pHYs")) {
            const auto x = png.be(dataStart, 4);
            const auto y = png.be(dataStart + 4, 4);
            const auto unit = png.be(dataStart + 8, 1);
            // Only unit 1, the meter, gives a resolution; otherwise the two numbers are just a
            // pixel aspect ratio. These values win over EXIF in either chunk order: they overwrite
            // earlier ones, and applyExif() leaves them alone.
            if (x && y && unit == 1u) {
                header.horizontalResolution = dpiFromPixelsPerMeter(*x);
                header.verticalResolution = dpiFromPixelsPerMeter(*y);
            }
        } else if (png.startsWith(at + 4, "eXIf")) {
            applyExif(png.slice(dataStart, *length), header);
        }
        // Length, type, data and CRC; a length past the bytes ends the walk.
        if (!png.has(dataStart, qsizetype(*length) + 4)) {
            break;
        }
        // The 13 data bytes of IHDR lead from 8 to 8 + 8 + 13 + 4 = 33, the next chunk's length
        // field.
        at = dataStart + qsizetype(*length) + 4;
    }
    return header;
}

bool isStartOfFrame(uint32_t marker) {
    // The three excluded codes lie in the same range but mark Huffman tables, a reserved extension
    // and arithmetic coding conditions, so their bodies hold no image size.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments after the two-byte start marker until a frame header gives the size, the only
// successful way out. At the top of each round, at must stand on the 0xFF of a marker.
std::optional<ImageHeader> readJpeg(const Bytes& jpeg) {
    ImageHeader header;
    std::optional<double> jfifX;
    std::optional<double> jfifY;
    qsizetype at = 2;
    while (true) {
        const auto prefix = jpeg.be(at, 1);
        if (prefix != 0xFFu) {
            return std::nullopt;
        }
        // Fill bytes may repeat the 0xFF.
        auto marker = jpeg.be(at + 1, 1);
        // This ends at the last byte as well, since a read past the end yields none, which differs
        // from 0xFF.
        while (marker == 0xFFu) {
            ++at;
            marker = jpeg.be(at + 1, 1);
        }
        if (!marker) {
            return std::nullopt;
        }
        at += 2;
        if ((*marker >= 0xD0 && *marker <= 0xD7) || *marker == 0x01 || *marker == 0xD8) {
            continue; // markers without a segment
        }
        if (*marker == 0xD9 || *marker == 0xDA) {
            return std::nullopt; // image data before any frame header
        }
        const auto length = jpeg.be(at, 2);
        // The length counts its own two bytes. Refusing less than 2 keeps bodyLength from going
        // negative, so the walk always moves forward.
        if (!length || *length < 2) {
            return std::nullopt;
        }
        const qsizetype body = at + 2;
        const qsizetype bodyLength = qsizetype(*length) - 2;
        if (isStartOfFrame(*marker)) {
            // One byte of sample precision comes first, then the height before the width.
            const auto height = jpeg.be(body + 1, 2);
            const auto width = jpeg.be(body + 3, 2);
            if (!height || !width) {
                return std::nullopt;
            }
            header.pixelWidth = *width;
            header.pixelHeight = *height;
            // JFIF values wait until here and then replace any resolution from EXIF, so the result
            // does not depend on which of the two segments came first.
            if (jfifX && jfifY) {
                header.horizontalResolution = jfifX;
                header.verticalResolution = jfifY;
            }
            return header;
        }
        if (*marker == 0xE0 && jpeg.startsWith(body, QByteArrayView("JFIF\0", 5))) {
            const auto units = jpeg.be(body + 7, 1);
            const auto x = jpeg.be(body + 8, 2);
            const auto y = jpeg.be(body + 10, 2);
            // Unit 1 is dots per inch and 2 dots per centimetre. Unit 0 gives only an aspect
            // ratio, so no resolution is recorded.
            if (units && x && y && (*units == 1 || *units == 2)) {
                const double scale = *units == 2 ? centimetresPerInch : 1.0;
                jfifX = *x * scale;
                jfifY = *y * scale;
            }
        } else if (*marker == 0xE1 && jpeg.startsWith(body, QByteArrayView("Exif\0\0", 6))) {
            // The block ends with its segment or with the available bytes, whichever is shorter,
            // so a cut-off EXIF block still yields the entries present. A segment too short for
            // its identifier gives a negative length, which slice() turns into an empty view.
            applyExif(jpeg.slice(body + 6, std::min(bodyLength - 6, jpeg.size() - body - 6)),
                      header);
        }
        at = body + bodyLength;
    }
}

// The little-endian screen size directly follows the six-byte signature; the sizes of the single
// frames are not looked at.
std::optional<ImageHeader> readGif(const Bytes& gif) {
    const auto width = gif.le(6, 2);
    const auto height = gif.le(8, 2);
    if (!width || !height) {
        return std::nullopt;
    }
    return ImageHeader{*width, *height, {}, {}, {}};
}

std::optional<ImageHeader> readBmp(const Bytes& bmp) {
    // The information header follows the 14-byte file header, and its own size tells the layout:
    // 12 means 16-bit dimensions, 40 or more means 32-bit ones.
    const auto headerSize = bmp.le(14, 4);
    if (!headerSize) {
        return std::nullopt;
    }
    if (*headerSize == 12) {
        const auto width = bmp.le(18, 2);
        const auto height = bmp.le(20, 2);
        if (!width || !height) {
            return std::nullopt;
        }
        return ImageHeader{*width, *height, {}, {}, {}};
    }
    if (*headerSize < 40) {
        return std::nullopt;
    }
    const auto width = bmp.le(18, 4);
    const auto height = bmp.le(22, 4);
    if (!width || !height) {
        return std::nullopt;
    }
    // Signed: a negative height means rows are stored top-down.
    ImageHeader header{std::llabs(static_cast<int32_t>(*width)),
                       std::llabs(static_cast<int32_t>(*height)),
                       {},
                       {},
                       {}};
    const auto x = bmp.le(38, 4);
    const auto y = bmp.le(42, 4);
    // Zero or negative values count as no resolution, and both axes must be usable for either to
    // be set.
    if (x && y && static_cast<int32_t>(*x) > 0 && static_cast<int32_t>(*y) > 0) {
        header.horizontalResolution = dpiFromPixelsPerMeter(*x);
        header.verticalResolution = dpiFromPixelsPerMeter(*y);
    }
    return header;
}

std::optional<ImageHeader> readWebp(const Bytes& webp) {
    std::optional<ImageHeader> header;
    qsizetype at = 12;
    // Chunks: type, little-endian length, data padded to an even length.
    while (const auto length = webp.le(at + 4, 4)) {
        const qsizetype data = at + 8;
        if (webp.startsWith(at, "VP8 ")) {
            if (!webp.startsWith(data + 3, "\x9D\x01\x2A")) {
                return std::nullopt;
            }
            // The dimensions follow a three-byte frame tag and the three-byte start code. Only the
            // low 14 bits are size; the upper two are a scaling hint and are masked off.
            const auto width = webp.le(data + 6, 2);
            const auto height = webp.le(data + 8, 2);
            if (!width || !height) {
                return std::nullopt;
            }
            return ImageHeader{*width & 0x3FFF, *height & 0x3FFF, {}, {}, {}};
        }
        if (webp.startsWith(at, "VP8L")) {
            const auto bits = webp.le(data + 1, 4);
            if (webp.be(data, 1) != 0x2Fu || !bits) {
                return std::nullopt;
            }
            // Width and height are packed as 14 bits each, both stored less one: for 100 by 50 the
            // low bits hold 99 and the next 14 hold 49.
            return ImageHeader{(*bits & 0x3FFF) + 1, ((*bits >> 14) & 0x3FFF) + 1, {}, {}, {}};
        }
        if (webp.startsWith(at, "VP8X")) {
            const auto width = webp.le(data + 4, 3);
            const auto height = webp.le(data + 7, 3);
            if (!width || !height) {
                return std::nullopt;
            }
            // The 24-bit canvas dimensions are stored less one as well, after four bytes of flags
            // and reserved space.
            header = ImageHeader{*width + 1, *height + 1, {}, {}, {}};
        } else if (webp.startsWith(at, "EXIF") && header) {
            applyExif(webp.slice(data, std::min<qsizetype>(*length, webp.size() - data)), *header);
        }
        // A length of 5 occupies 6 bytes; without the padding the next chunk would be read one
        // byte early.
        const qsizetype padded = qsizetype(*length) + (*length & 1);
        if (!webp.has(data, padded)) {
            break;
        }
        at = data + padded;
    }
    return header;
}

} // namespace

std::optional<ImageHeader> ImageHeaderReader::read(QByteArrayView bytes) {
    const Bytes data(bytes);
    if (data.startsWith(0, "\x89PNG\r\n\x1A\n")) {
        return readPng(data);
    }
    if (data.startsWith(0, "\xFF\xD8")) {
        return readJpeg(data);
    }
    if (data.startsWith(0, "GIF87a") || data.startsWith(0, "GIF89a")) {
        return readGif(data);
    }
    if (data.startsWith(0, "BM")) {
        return readBmp(data);
    }
    if (data.startsWith(0, "RIFF") && data.startsWith(8, "WEBP")) {
        return readWebp(data);
    }
    // TIFF comes last because readTiff() tests the signature itself. Its size comes from directory
    // entries that may be absent, so both are checked before a header is built.
    if (const auto tiff = readTiff(data)) {
        if (!tiff->width || !tiff->height) {
            return std::nullopt;
        }
        ImageHeader header{*tiff->width, *tiff->height, tiff->orientation, {}, {}};
        applyTiffResolution(*tiff, header);
        return header;
    }
    return std::nullopt;
}

} // namespace quillmar
